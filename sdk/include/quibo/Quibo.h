#pragma once
// Everything an app or a component plug-in needs.
#include <quibo/Classes.h>
#include <quibo/ComCtrls.h>
#include <quibo/Component.h>
#include <quibo/Controls.h>
#include <quibo/ExtCtrls.h>
#include <quibo/Forms.h>
#include <quibo/Graphics.h>
#include <quibo/Grids.h>
#include <quibo/Menus.h>
#include <quibo/Page.h>
#include <quibo/Plugin.h>
#include <quibo/Spin.h>
#include <quibo/StdCtrls.h>
#include <quibo/Strings.h>
#include <quibo/SysUtils.h>
#include <quibo/Utf16.h>
