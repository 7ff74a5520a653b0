#pragma once
// The console's pictures, painted at run time: nothing to ship or fetch.
#include <QIcon>
#include <QPixmap>

enum class TToolImage { Start, Stop, Trace, Clear, Database, ProjectPage };

QIcon qbWindowIcon();
// The banner's mark: a rounded tile with a "Q" that turns into a form.
QPixmap qbBannerPicture(int size);
QIcon qbToolImage(TToolImage image);
// The 16 px image of an app in the apps list.
QIcon qbAppImage();
