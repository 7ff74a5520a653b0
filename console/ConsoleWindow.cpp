/*
 * A Qt window that shows and drives a TMainForm. The constructor builds the banner, a top bar with
 * toolbar, port spin box and resource radios, a vertical splitter with the app list over the log,
 * and a floating progress panel, then hooks the logic's callbacks to this window. State flows one
 * way through Refresh, which copies the logic's View() into the widgets whenever the logic reports
 * a change, and user actions flow back as calls into the logic's handlers. Closing goes through
 * closeEvent or Shutdown, which run FormClose and FormDestroy once, guarded by FClosing. The
 * destructor clears every callback, so the logic never calls into a destroyed window.
 */
#include "ConsoleWindow.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <climits>

#include "Art.h"
#include "MainForm.h"

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

constexpr const char* ResourceHint = "website resource";

QToolButton* ToolButton(QToolBar* bar, const char* name, const char* caption, TToolImage image)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(qbToolImage(image));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A fixed size keeps every button the same, whatever its caption.
    button->setFixedSize(100, 38);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

}  // namespace

TConsoleWindow::TConsoleWindow(TMainForm& logic, std::vector<std::string> positional, QWidget* parent)
    : QWidget(parent), FLogic(logic), FPositional(std::move(positional))
{
    setObjectName("MainForm");
    setWindowIcon(qbWindowIcon());
    QFont font("Verdana");
    font.setPointSize(8);
    setFont(font);
    // The splitter sizes below are derived from this 554 px height.
    resize(884, 554);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(BuildBanner());

    // Under the banner, behind the panels that cover it.
    auto* label1 = new QLabel("Quibo Server", this);
    label1->setObjectName("Label1");
    label1->setGeometry(8, 62, 200, 20);
    label1->lower();

    column->addWidget(BuildTop());

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName("Splitter1");
    FSplitter->setHandleWidth(3);
    FSplitter->setChildrenCollapsible(false);
    FApps = new QListWidget(FSplitter);
    FApps->setObjectName("ListView_Apps");
    FApps->setViewMode(QListView::ListMode);
    FApps->setFlow(QListView::TopToBottom);
    // With wrapping and Adjust, items fill columns from top to bottom and rewrap whenever the view
    // resizes.
    FApps->setWrapping(true);
    FApps->setResizeMode(QListView::Adjust);
    FApps->setIconSize(QSize(16, 16));
    FApps->setSelectionMode(QAbstractItemView::SingleSelection);
    FApps->setSelectionBehavior(QAbstractItemView::SelectRows);
    FApps->setSpacing(2);
    // Mouse events arrive at the viewport, not the list, so eventFilter watches the viewport for
    // double clicks.
    FApps->viewport()->installEventFilter(this);
    FMemo = new QPlainTextEdit(FSplitter);
    FMemo->setObjectName("Memo_msg");
    FMemo->setReadOnly(true);
    FMemo->setUndoRedoEnabled(false);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setMaximumBlockCount(0);  // never trimmed
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Extra height goes to the log only; the list keeps its size.
    FSplitter->setStretchFactor(0, 0);
    FSplitter->setStretchFactor(1, 1);
    // The log gets 554 - 57 (banner) - 44 (top bar) - 280 (list) - 3 (handle) = 170 px.
    FSplitter->setSizes({280, 554 - 57 - 44 - 280 - 3});
    column->addWidget(FSplitter, 1);

    // Parent of the app forms; they never show on the desktop.
    auto* forms = new QWidget(this);
    forms->setObjectName("Panel_Forms");
    forms->hide();

    // Built after the layout, so it is a free child that no layout moves; PlaceProgress positions
    // it.
    BuildProgress();

    FLogic.OnViewChanged = [this] { Refresh(); };
    FLogic.Trace().Sink = [this](const std::string& text) { AppendLog(text); };
    FLogic.Trace().OnClear = [this] { ClearLog(); };
    FLogic.ShowMessage = [this](const std::string& text) {
        QMessageBox box(QMessageBox::Information, Q(FLogic.Caption()), Q(text), QMessageBox::Ok, this);
        box.exec();
    };
    FLogic.OpenUrl = [](const std::string& address) { QDesktopServices::openUrl(QUrl(Q(address))); };
    // When the logic finishes draining, the window closes without asking.
    FLogic.OnDrained = [this] { Shutdown(); };
    // closeEvent calls this; only Ok counts as yes.
    ConfirmExit = [this] {
        QMessageBox box(QMessageBox::Question, Q(FLogic.Caption()), "Are you sure to exit?",
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        return box.exec() == QMessageBox::Ok;
    };
    // The widgets match the logic before the window is first shown.
    Refresh();
}

TConsoleWindow::~TConsoleWindow()
{
    // Each hook captured this, so it is emptied before the window goes away.
    FLogic.OnViewChanged = nullptr;
    FLogic.Trace().Sink = nullptr;
    FLogic.Trace().OnClear = nullptr;
    FLogic.ShowMessage = nullptr;
    FLogic.OpenUrl = nullptr;
    FLogic.OnDrained = nullptr;
}

QWidget* TConsoleWindow::BuildBanner()
{
    auto* banner = new QWidget(this);
    banner->setObjectName("Panel_Banner");
    // A plain QWidget paints a style sheet background only with this attribute; the id selector
    // keeps the style off the child labels.
    banner->setAttribute(Qt::WA_StyledBackground);
    banner->setStyleSheet("#Panel_Banner { background: white; border-bottom: 1px solid #c9d3e0; }");
    banner->setFixedHeight(57);
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(10);

    auto* image = new QLabel(banner);
    image->setObjectName("Image1");
    // Painted at 88 px and shown scaled to 44 px, so the mark is drawn at twice the resolution it
    // is shown at.
    image->setPixmap(qbBannerPicture(88));
    image->setScaledContents(true);
    image->setFixedSize(44, 44);
    row->addWidget(image);

    auto* title = new QLabel("Quibo Server", banner);
    title->setObjectName("Label6");
    QFont titleFont = font();
    titleFont.setPointSize(17);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setStyleSheet("color: #1d4f9c;");
    row->addWidget(title);
    row->addStretch(1);

    FLabelHours = new QLabel(banner);
    FLabelHours->setObjectName("Label_Hours");
    FLabelHours->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QFont hoursFont = font();
    hoursFont.setPointSize(10);
    FLabelHours->setFont(hoursFont);
    FLabelHours->setStyleSheet("color: #4a5566;");
    row->addWidget(FLabelHours, 0, Qt::AlignRight | Qt::AlignTop);
    return banner;
}

QWidget* TConsoleWindow::BuildTop()
{
    FPanelTop = new QWidget(this);
    FPanelTop->setObjectName("Panel_Top");
    // The opaque background hides Label1, which sits behind this panel.
    FPanelTop->setAutoFillBackground(true);
    FPanelTop->setFixedHeight(44);
    auto* row = new QHBoxLayout(FPanelTop);
    row->setContentsMargins(2, 3, 8, 3);
    row->setSpacing(4);

    FToolBar = new QToolBar(FPanelTop);
    FToolBar->setObjectName("ToolBar_Main");
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    FToolBar->setIconSize(QSize(32, 32));
    FToolBar->setStyleSheet("QToolBar { border: none; spacing: 0px; padding: 0px; }");
    FToolBar->setContentsMargins(0, 0, 0, 0);
    // All buttons in view: the toolbar takes its full width, the gap gives way.
    FToolBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    FStart = ToolButton(FToolBar, "ToolButton_Start", "Start", TToolImage::Start);
    FStop = ToolButton(FToolBar, "ToolButton_Stop", "Stop", TToolImage::Stop);
    FDebug = ToolButton(FToolBar, "ToolButton_Debug", "Silence", TToolImage::Trace);
    FClear = ToolButton(FToolBar, "ToolButton_Clear", "Clear", TToolImage::Clear);
    FToolBar->addSeparator();
    FDatabase = ToolButton(FToolBar, "ToolButton_DB", "DataBase", TToolImage::Database);
    FToolBar->addSeparator();
    FProjectPage = ToolButton(FToolBar, "ToolButton_Gitee", "Gitee", TToolImage::ProjectPage);
    FToolBar->addSeparator();
    row->addWidget(FToolBar);

    QObject::connect(FStart, &QToolButton::clicked, this, [this] { FLogic.ToolButton_StartClick(); });
    QObject::connect(FStop, &QToolButton::clicked, this, [this] { FLogic.ToolButton_StopClick(); });
    QObject::connect(FDebug, &QToolButton::clicked, this, [this] {
        // The button's caption shows the tracing state, so it needs a Refresh after each toggle.
        FLogic.Trace().SetTracing(!FLogic.Trace().Tracing());
        Refresh();
    });
    // Trace's OnClear calls back into ClearLog.
    QObject::connect(FClear, &QToolButton::clicked, this, [this] { FLogic.Trace().Clear(); });
    QObject::connect(FProjectPage, &QToolButton::clicked, this, [this] { FLogic.ToolButton_GiteeClick(); });

    FPort = new QSpinBox(FPanelTop);
    FPort->setObjectName("SpinEdit_Port");
    // Any int reaches SpinEdit_PortChange; any limits are left to the logic.
    FPort->setRange(INT_MIN, INT_MAX);  // no bounds
    FPort->setValue(8080);
    FPort->setFixedWidth(68);
    FPort->setMinimumHeight(26);
    QObject::connect(FPort, &QSpinBox::valueChanged, this, [this](int value) {
        // Refresh's setValue also emits valueChanged; FRefreshing keeps that echo from being
        // reported as an edit.
        if (!FRefreshing) FLogic.SpinEdit_PortChange(value);
    });
    row->addWidget(FPort);
    row->addStretch(1);

    auto* resources = new QWidget(FPanelTop);
    resources->setObjectName("Panel_Resource");
    resources->setToolTip(ResourceHint);
    auto* choices = new QHBoxLayout(resources);
    choices->setContentsMargins(0, 0, 0, 0);
    choices->setSpacing(4);
    const auto radio = [&](const char* name, const char* caption) {
        auto* button = new QRadioButton(caption, resources);
        button->setObjectName(name);
        button->setToolTip(ResourceHint);
        choices->addWidget(button);
        return button;
    };
    FLocal = radio("RadioButton_Local", "local");
    FPublic = radio("RadioButton_Public", "public");
    FThird = radio("RadioButton_Third", "third");
    // Only a starting state; Refresh then checks the button matching Resources().Source().
    FLocal->setChecked(true);
    // clicked fires only on user action, not on setChecked, so Refresh never calls SetSource.
    QObject::connect(FLocal, &QRadioButton::clicked, this,
                     [this] { FLogic.Resources().SetSource(EResourceSource::Local); });
    QObject::connect(FPublic, &QRadioButton::clicked, this,
                     [this] { FLogic.Resources().SetSource(EResourceSource::Public); });
    QObject::connect(FThird, &QRadioButton::clicked, this,
                     [this] { FLogic.Resources().SetSource(EResourceSource::Third); });
    row->addWidget(resources);
    return FPanelTop;
}

void TConsoleWindow::BuildProgress()
{
    FProgress = new QFrame(this);
    FProgress->setObjectName("Panel_Progress");
    FProgress->setFixedSize(300, 137);
    FProgress->setStyleSheet("#Panel_Progress { background: white; border: 1px solid #8aa4c8; }");
    auto* column = new QVBoxLayout(FProgress);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    FProgressTitle = new QLabel(FProgress);
    FProgressTitle->setObjectName("Panel_Title");
    FProgressTitle->setAlignment(Qt::AlignCenter);
    FProgressTitle->setFixedHeight(34);
    FProgressTitle->setStyleSheet("background: #1d4f9c; color: white; font-weight: bold;");
    column->addWidget(FProgressTitle);
    FProgressText = new QLabel("...", FProgress);
    FProgressText->setObjectName("Panel_ProgressCaption");
    FProgressText->setAlignment(Qt::AlignCenter);
    FProgressText->setWordWrap(true);
    column->addWidget(FProgressText, 1);
    FProgress->hide();
}

void TConsoleWindow::PlaceProgress()
{
    // Centres the panel: in an 884x554 window it goes to (292, 208).
    FProgress->move((width() - FProgress->width()) / 2, (height() - FProgress->height()) / 2);
    // Raised so it stays above the splitter and top bar.
    FProgress->raise();
}

void TConsoleWindow::Refresh()
{
    FRefreshing = true;
    const TMainForm::TView& view = FLogic.View();
    setWindowTitle(Q(FLogic.Caption()));
    FLabelHours->setText(Q(view.UptimeText));
    FProgressTitle->setText(Q(view.ProgressTitle));
    FProgressText->setText(Q(view.ProgressText));
    // Placed only when it becomes visible; resizeEvent keeps it centred afterwards.
    if (view.ProgressVisible != FProgress->isVisible()) {
        FProgress->setVisible(view.ProgressVisible);
        if (view.ProgressVisible) PlaceProgress();
    }
    FPanelTop->setEnabled(view.TopEnabled);
    FStart->setEnabled(view.StartEnabled);
    FStop->setEnabled(view.StopEnabled);
    FPort->setEnabled(view.PortEnabled);
    // Set only when it differs, so an unchanged value does not reset the field while it is being
    // edited.
    if (FPort->value() != view.PortField) FPort->setValue(view.PortField);
    FDatabase->setText(Q(view.DbCaption));
    // The switch's caption is its state.
    FDebug->setText(FLogic.Trace().Tracing() ? "Debug" : "Silence");
    // Radio buttons sharing a parent exclude one another, so checking one unchecks the rest.
    switch (FLogic.Resources().Source()) {
    case EResourceSource::Local: FLocal->setChecked(true); break;
    case EResourceSource::Public: FPublic->setChecked(true); break;
    case EResourceSource::Third: FThird->setChecked(true); break;
    }
    // The list is rebuilt only when the names change, so the selection survives other refreshes.
    if (view.Apps != FListedApps) {
        FListedApps = view.Apps;
        FApps->clear();
        for (const auto& app : FListedApps) new QListWidgetItem(qbAppImage(), Q(app), FApps);
    }
    FRefreshing = false;
}

void TConsoleWindow::AppendLog(const std::string& text)
{
    // Lines of one burst go in together at the next turn of the loop: one
    // layout pass for all of them rather than one each, on the core thread.
    if (FPendingLog.isEmpty()) QMetaObject::invokeMethod(this, [this] { FlushLog(); }, Qt::QueuedConnection);
    FPendingLog << Q(text);
}

void TConsoleWindow::FlushLog()
{
    if (FPendingLog.isEmpty()) return;
    const QString lines = FPendingLog.join('\n');
    FPendingLog.clear();
    // While FBlankFirstLine is set, the flush replaces the contents and puts an empty line first:
    // lines "a" and "b" give "\na\nb", with the cursor at the end.
    if (FBlankFirstLine) {
        FBlankFirstLine = false;
        FMemo->setPlainText("\n" + lines);
        FMemo->moveCursor(QTextCursor::End);
        return;
    }
    FMemo->appendPlainText(lines);
}

void TConsoleWindow::ClearLog()
{
    // Pending lines are dropped too, so a flush already queued finds nothing; once cleared, the
    // log gets no leading blank line.
    FPendingLog.clear();
    FBlankFirstLine = false;
    FMemo->clear();
}

void TConsoleWindow::ApplyPlacement()
{
    const TMainForm::TView& view = FLogic.View();
    // Left and top place the frame; width and height are the frame's too.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Each value is optional; a side the view leaves unset keeps its current position or size.
    if (view.Left || view.Top) move(view.Left.value_or(x()), view.Top.value_or(y()));
    if (view.Width || view.Height)
        resize(view.Width ? *view.Width - frame.width() : width(), view.Height ? *view.Height - frame.height() : height());
}

void TConsoleWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show runs FormShow and placement, not each restore; by then the frame
    // geometry is known.
    if (FShown) return;
    FShown = true;
    FLogic.FormShow(FPositional);
    ApplyPlacement();
}

void TConsoleWindow::closeEvent(QCloseEvent* event)
{
    if (!FClosing) {
        // A second close while draining needs no second question.
        if (!FLogic.Draining()) {
            // The logic may refuse first; otherwise the operator must confirm.
            if (FLogic.FormCloseQuery() == TMainForm::TCloseAnswer::Refuse || !ConfirmExit()) {
                event->ignore();
                return;
            }
            // When the logic starts draining, the window stays open; OnDrained later calls
            // Shutdown.
            if (FLogic.BeginDrain()) {
                event->ignore();
                return;
            }
        }
        // From here on, any further close event is accepted without running the teardown again.
        FClosing = true;
        FLogic.FormClose();
        FLogic.FormDestroy();
    }
    event->accept();
}

void TConsoleWindow::Shutdown()
{
    if (!FClosing) {
        FClosing = true;
        FLogic.FormClose();
        FLogic.FormDestroy();
    }
    // close() triggers closeEvent, which sees FClosing set and accepts.
    close();
}

void TConsoleWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the progress panel centred even while it is hidden.
    PlaceProgress();
}

bool TConsoleWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FApps->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto selected = FApps->selectedItems();
        // Selection is single, so the first selected item is the one picked; nullopt means nothing
        // is selected.
        FLogic.ListView_AppsDblClick(selected.isEmpty() ? std::nullopt
                                                         : std::optional(selected.front()->text().toStdString()));
    }
    // Passing to the base class lets the list still handle the double click itself.
    return QWidget::eventFilter(watched, event);
}
