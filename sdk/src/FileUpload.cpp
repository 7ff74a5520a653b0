/*
 * Sends file-chosen and upload-finished notifications for an upload control.
 */
#include <quibo/ExtCtrls.h>

TFileUpload::TFileUpload(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 300, 32);
    SetText("Choose file...");
}

void TFileUpload::SetFileName(const std::string& value)
{
    Changed();
    if (value == FFileName) return;
    FFileName = value;
    // OnFileChosen fires only when the name actually changes, while Uploaded fires OnUploaded
    // every time.
    if (OnFileChosen) OnFileChosen(this);
}

void TFileUpload::Uploaded()
{
    Changed();
    if (OnUploaded) OnUploaded(this);
}
