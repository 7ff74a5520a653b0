// upload: send files to the server and see what it stored.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <quibo/Quibo.h>

class TUploadForm : public TForm {
    QB_CLASS(TUploadForm, TForm)

    explicit TUploadForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("UploadForm");
        SetCaption("Upload files");
        SetBorderStyle(bsNone);
        SetColor(clWhite);
        SetClientWidth(360);
        SetClientHeight(420);
        // The whole page: the list of stored files takes the room below the
        // title, the picker and the status line.
        SetAlign(alClient);
        // Padding keeps every aligned child 16 px from the form's edges, so the bounds given to
        // each control only set its starting size.
        Padding().SetBounds(16, 16, 16, 16);

        auto* title = new TLabel(this);
        title->SetName("Title");
        title->SetCaption("Upload files");
        title->Font().SetSize(16);
        title->Font().SetStyle(TFontStyle::fsBold, true);
        title->SetBounds(16, 16, 328, 32);
        title->SetParent(this);
        title->SetAlign(alTop);

        Picker = new TFileUpload(this);
        Picker->SetName("Picker");
        Picker->SetCaption("Choose a file");
        Picker->SetUploadCaption("Upload");
        Picker->SetBounds(16, 60, 328, 40);
        Picker->SetParent(this);
        Picker->SetAlign(alTop);
        Picker->SetAlignWithMargins(true);
        Picker->Margins().SetBounds(0, 12, 0, 8);
        // Fires when a file is picked, before anything is sent.
        Picker->OnFileChosen = [this](TObject*) { Status->SetCaption("Ready to upload " + Picker->FileName()); };
        // After an upload the folder is read again so the new file appears in the list.
        Picker->OnUploaded = [this](TObject*) {
            Status->SetCaption("Stored " + Picker->FileName());
            ListStored();
        };

        // Created after the picker's handlers mention it, which is fine because they run only on
        // later events.
        Status = new TLabel(this);
        Status->SetName("Status");
        Status->SetCaption("Choose a file, then upload it.");
        Status->SetBounds(16, 110, 328, 24);
        Status->SetParent(this);
        Status->SetAlign(alTop);

        Stored = new TListBox(this);
        Stored->SetName("Stored");
        Stored->SetBounds(16, 144, 328, 260);
        Stored->SetParent(this);
        Stored->SetAlign(alClient);
        Stored->SetAlignWithMargins(true);
        Stored->Margins().SetBounds(0, 10, 0, 0);
        // Fills the list once when the page opens.
        ListStored();
    }

private:
    // What lies in the server's upload folder, newest name last.
    void ListStored()
    {
        std::vector<std::string> names;
        std::error_code error;
        // The error_code overload makes a missing upload folder give an empty list and the
        // placeholder instead of an exception. Only regular files are listed.
        for (const auto& entry : std::filesystem::directory_iterator(Application->UploadFolder(), error))
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        // Sorted by name, since directory order is unspecified.
        std::sort(names.begin(), names.end());
        // Cleared before refilling, so repeated uploads do not add duplicate entries.
        Stored->Items().Clear();
        for (const auto& name : names) Stored->Items().Add(name);
        // A placeholder entry, so an empty folder does not show a blank box.
        if (names.empty()) Stored->Items().Add("(nothing stored yet)");
    }

    TFileUpload* Picker;
    TLabel* Status;
    TListBox* Stored;
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new TUploadForm(AApp);
}
