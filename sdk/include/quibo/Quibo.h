#pragma once
// Everything an app or a component plug-in needs.
#include <quibo/Classes.h>
#include <quibo/Component.h>
#include <quibo/Controls.h>
#include <quibo/ExtCtrls.h>
#include <quibo/Forms.h>
#include <quibo/Graphics.h>
#include <quibo/Menus.h>
#include <quibo/Plugin.h>
#include <quibo/Strings.h>
#include <quibo/Utf16.h>
