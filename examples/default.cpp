// default: the page at "/", listing the apps installed on this server.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <quibo/Quibo.h>

class THomeForm : public TForm {
    QB_CLASS(THomeForm, TForm)

    explicit THomeForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("HomeForm");
        SetCaption("Quibo Server");
        SetBorderStyle(bsNone);
        SetColor(clWhite);
        SetClientWidth(360);

        auto* title = AddLabel("Title", "Quibo Server", 16, 24, 328, 36);
        title->Font().SetSize(18);
        title->Font().SetStyle(TFontStyle::fsBold, true);
        AddLabel("Subtitle", "Apps on this server", 16, 64, 328, 24)->Font().SetColor(clGray);

        // The server runs from its base folder, where apps/ lies.
        std::vector<std::string> apps;
        std::error_code error;
        // The error_code overload makes a missing or unreadable apps folder end the loop instead
        // of throwing, which leads to the Empty label below. Only .so files count, and this page's
        // own default.so is left out so the list never offers it.
        for (const auto& entry : std::filesystem::directory_iterator("apps", error))
            if (entry.path().extension() == ".so" && entry.path().stem() != "default") apps.push_back(entry.path().stem().string());
        // Directory order is unspecified, so sorting gives a stable, alphabetical list of buttons.
        std::sort(apps.begin(), apps.end());

        int top = 100;
        for (std::size_t i = 0; i < apps.size(); ++i) {
            auto* open = new TButton(this);
            open->SetName("Open" + std::to_string(i));
            open->SetCaption(apps[i]);
            open->SetBounds(16, top, 328, 36);
            open->SetParent(this);
            // The name is copied into the lambda because apps is a local vector that is gone once
            // the constructor returns.
            open->OnClick = [this, app = apps[i]](TObject*) {
                qb::RunScript(this, "window.location.href=" + qb::ScriptString("/" + app) + ";");
            };
            top += 46;
        }
        // Each button takes 46 px (36 tall plus a 10 px gap). With three apps, top ends at 238 and
        // the client height becomes 254.
        if (apps.empty()) AddLabel("Empty", "No apps yet: put NAME.so into apps/.", 16, top, 328, 24), top += 34;
        SetClientHeight(top + 16);
    }

private:
    // Creates a label owned by and parented to the form, and returns it so the caller can still
    // adjust its font.
    TLabel* AddLabel(const char* name, const std::string& caption, int left, int top, int width, int height)
    {
        auto* label = new TLabel(this);
        label->SetName(name);
        label->SetCaption(caption);
        label->SetBounds(left, top, width, height);
        label->SetParent(this);
        return label;
    }
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new THomeForm(AApp);
}
