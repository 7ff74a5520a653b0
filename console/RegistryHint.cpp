/*
 * Builds a fixed-size hint dialog as one column: a wrapping label with the registry instruction, a
 * read-only line holding the key path, and a centred button that closes the dialog.
 */
#include "RegistryHint.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TRegistryHintDialog::TRegistryHintDialog(QWidget* console) : QDialog(console)
{
    setObjectName("Form_Reg");
    setWindowTitle("  Quibo优化");
    setFixedSize(427, 224);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(12);
    auto* text = new QLabel(
        "请修改注册表HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows的"
        "USERProcessHandleQuota值 为500000，然后重新启动！（仅需设置一次）",
        this);
    text->setObjectName("Label1");
    text->setWordWrap(true);
    // Stretch factor 1 gives the label the space left over, so the key line and the button keep
    // their natural height inside the fixed 427 by 224 frame.
    column->addWidget(text, 1);
    // Read-only, so the key path can be copied.
    auto* key = new QLineEdit("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows", this);
    key->setObjectName("Edit1");
    key->setReadOnly(true);
    key->setAlignment(Qt::AlignCenter);
    column->addWidget(key);
    auto* ok = new QPushButton("确定", this);
    ok->setObjectName("Button1");
    QObject::connect(ok, &QPushButton::clicked, this, [this] { Button1Click(); });
    column->addWidget(ok, 0, Qt::AlignHCenter);
    // The dialog starts hidden; constructing it never puts it on screen.
    hide();
}

void TRegistryHintDialog::Button1Click()
{
    close();
}
