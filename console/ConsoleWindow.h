#pragma once
// The server console window: a view over TMainForm. Each control carries the
// name the console's logic knows it by (ToolButton_Start, Memo_msg, ...) as
// its object name; its events call the logic's handlers, and the logic's
// OnViewChanged brings the controls up to date.
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QToolBar;
class QToolButton;
class TMainForm;

class TConsoleWindow final : public QWidget {
public:
    // positional: the command line's port, left, top, width, height, read
    // at the first show.
    TConsoleWindow(TMainForm& logic, std::vector<std::string> positional, QWidget* parent = nullptr);
    ~TConsoleWindow() override;

    // Brings every control up to the logic's state.
    void Refresh();
    // The orderly shutdown without the question (signals, tests), then close.
    void Shutdown();

    // The operator's answer to "Are you sure to exit?"; a message box unless
    // replaced.
    std::function<bool()> ConfirmExit;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildBanner();
    QWidget* BuildTop();
    void BuildProgress();
    void PlaceProgress();
    void ApplyPlacement();
    void AppendLog(const std::string& text);
    void FlushLog();
    void ClearLog();

    TMainForm& FLogic;
    std::vector<std::string> FPositional;
    bool FShown = false, FClosing = false, FRefreshing = false;
    // The pane starts with one empty line; after Clear it starts empty.
    bool FBlankFirstLine = true;
    std::vector<std::string> FListedApps;
    QStringList FPendingLog;

    QLabel* FLabelHours = nullptr;
    QWidget* FPanelTop = nullptr;
    QToolBar* FToolBar = nullptr;
    QToolButton *FStart = nullptr, *FStop = nullptr, *FDebug = nullptr, *FClear = nullptr, *FDatabase = nullptr,
                *FProjectPage = nullptr;
    QSpinBox* FPort = nullptr;
    QRadioButton *FLocal = nullptr, *FPublic = nullptr, *FThird = nullptr;
    QListWidget* FApps = nullptr;
    QSplitter* FSplitter = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    QFrame* FProgress = nullptr;
    QLabel *FProgressTitle = nullptr, *FProgressText = nullptr;
};
