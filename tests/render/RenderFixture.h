#pragma once
// The test component plug-ins, copied into a vcls folder of the suite's own
// and loaded once for it. Registry order (by file name): qbtbutton, qbtecho,
// qbtform, qbtjunk (no library), qbtlabel, qbtmainmenu, qbtpanel, qbttimer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"
#include "TempFolder.h"

// Rendered by qbtecho.so: its head fragment is the control's caption.
class TEcho : public TGraphicControl {
    QB_CLASS(TEcho, TGraphicControl)
    using TGraphicControl::TGraphicControl;
};

// A container of a class whose run-time name is TEcho as well, so that it is
// rendered by the same plug-in.
class TEchoBox : public TWinControl {
    QB_CLASS(TEcho, TWinControl)
    using TWinControl::TWinControl;
};

class TForm2 : public TForm {
    QB_CLASS(TForm2, TForm)
    using TForm::TForm;
};

// A container without a plug-in of its own.
class TOrphanBox : public TPanel {
    QB_CLASS(TOrphanBox, TPanel)
    using TPanel::TPanel;
};

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        namespace fs = std::filesystem;
        const fs::path built = fs::path(QUIBO_TEST_BASE_DIR) / "vcls";
        FVcls = std::make_unique<TTempFolder>();
        for (const char* file : {"qbtbutton.so", "qbtecho.so", "qbtform.so", "qbtjunk.so", "qbtlabel.so",
                                 "qbtmainmenu.so", "qbtpanel.so", "qbttimer.so"})
            fs::copy_file(built / file, FVcls->Path() / file);
        qbLoadVclRegistry(FVcls->Path());
    }

    static void TearDownTestSuite()
    {
        qbReleaseVclRegistry();
        VclRegistry.clear();
        FVcls.reset();
    }

    template <typename T>
    static T* Make(TComponent* owner, TWinControl* parent, const std::string& name, const std::string& caption = "")
    {
        auto* control = new T(owner);
        control->SetName(name);
        if constexpr (std::is_base_of_v<TControl, T>) {
            control->SetCaption(caption);
            if (parent) control->SetParent(parent);
        }
        return control;
    }

    static inline std::unique_ptr<TTempFolder> FVcls;
};
