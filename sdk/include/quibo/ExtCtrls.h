#pragma once
#include <cstdint>

#include <quibo/Controls.h>
#include <quibo/StdCtrls.h>

// Fires OnTimer every Interval milliseconds on the core loop while enabled.
class QB_API TTimer : public TComponent {
    QB_CLASS(TTimer, TComponent)

    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    // Milliseconds.
    unsigned Interval() const { return FInterval; }
    void SetInterval(unsigned value);

    TEventProperty<TNotifyEvent> OnTimer;

private:
    void Update();

    bool FEnabled = true;
    unsigned FInterval = 1000;
    std::uint64_t FTimerId = 0;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using enum TBevelCut;

// A container with a bevel and a caption of its own.
class QB_API TPanel : public TWinControl {
    QB_CLASS(TPanel, TWinControl)

    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut value) { FBevelOuter = value; Changed(); }
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut value) { FBevelInner = value; Changed(); }
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int value) { FBevelWidth = value; Changed(); }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment value) { FAlignment = value; Changed(); }

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    TAlignment FAlignment = taCenter;
};

// A picture, given by its address: the page shows it as an image URL.
class QB_API TImage : public TGraphicControl {
    QB_CLASS(TImage, TGraphicControl)

    explicit TImage(TComponent* AOwner);

    const std::string& Picture() const { return FPicture; }
    void SetPicture(const std::string& url) { FPicture = url; Changed(); }
    // Stretch fills the control; with Proportional it keeps the aspect ratio.
    bool Stretch() const { return FStretch; }
    void SetStretch(bool value) { FStretch = value; Changed(); }
    bool Proportional() const { return FProportional; }
    void SetProportional(bool value) { FProportional = value; Changed(); }
    bool Center() const { return FCenter; }
    void SetCenter(bool value) { FCenter = value; Changed(); }

private:
    std::string FPicture;
    bool FStretch = false;
    bool FProportional = false;
    bool FCenter = false;
};

// A file chooser with an upload button. The page posts the chosen file to
// the server's upload folder; the app hears of the choice and of the
// finished upload through its events.
class QB_API TFileUpload : public TWinControl {
    QB_CLASS(TFileUpload, TWinControl)

    explicit TFileUpload(TComponent* AOwner);

    // The Caption is the text of the choose button.
    const std::string& UploadCaption() const { return FUploadCaption; }
    void SetUploadCaption(const std::string& value) { FUploadCaption = value; Changed(); }

    // The name (no folder) of the file chosen in the page; fires
    // OnFileChosen when it changes.
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    // Called once the page has posted the chosen file; fires OnUploaded.
    void Uploaded();

    TEventProperty<TNotifyEvent> OnFileChosen;
    TEventProperty<TNotifyEvent> OnUploaded;

private:
    std::string FUploadCaption = "Upload";
    std::string FFileName;
};
