#pragma once
// The registry hint dialog: how to raise the per-process limit of window
// handles. Created hidden with the console; nothing shows it.
#include <QDialog>

class TRegistryHintDialog final : public QDialog {
public:
    explicit TRegistryHintDialog(QWidget* console);
    void Button1Click();
};
