/*
 * Keeps the registry of live forms and the application object. TScreen gives each form a random
 * handle when it is built and drops it when it is destroyed. Changes under a form are queued by
 * handle for whoever takes them, and snap sessions are kept as keys in a set. Deferred frees go
 * through posted tasks that check holds, so a held form is deleted only after its last TFormHold
 * ends.
 */
#include <quibo/Forms.h>

#include <sys/random.h>

#include <algorithm>
#include <stdexcept>

#include <quibo/Executor.h>
#include <quibo/Threads.h>

namespace {
// Handles stay below 2^53, so a double holds each one exactly.
constexpr std::int64_t HandleLimit = std::int64_t{1} << 53;

// Handles are the only key a page holds to its session, so they come from
// the kernel's cryptographic source rather than a counter.
std::int64_t RandomHandle()
{
    std::uint64_t bits = 0;
    auto* out = reinterpret_cast<unsigned char*>(&bits);
    std::size_t got = 0;
    // getrandom can return fewer bytes than asked, so the loop keeps filling the rest.
    while (got < sizeof bits) {
        const ssize_t n = getrandom(out + got, sizeof bits - got, 0);
        if (n < 0) throw std::runtime_error("no random source for form handles");
        got += static_cast<std::size_t>(n);
    }
    // Keeps the low 53 bits; the result is never negative but can be 0, which AddForm rejects.
    return static_cast<std::int64_t>(bits & static_cast<std::uint64_t>(HandleLimit - 1));
}

// Non-client extents of a stock desktop window.
constexpr int SizeableFrame = 8;
constexpr int CaptionHeight = 23;
}  // namespace

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner)
{
    SetVisible(false);
    FHandle = Screen->AddForm(this);
    // The frame is added so the client area starts at 640 by 480; with a sizeable border the form
    // is 656 by 519.
    SetBounds(0, 0, 640 + FrameWidth(), 480 + FrameHeight());
}

TForm::~TForm()
{
    qbCancelFormWork(FHandle);
    Screen->RemoveForm(this);
}

void TForm::SetScreenSnap(bool value)
{
    if (value == FScreenSnap) return;
    // The session key includes FSnapBuffer, so the old entry must be erased before the value
    // changes or the erase would miss it.
    if (FScreenSnap) Screen->RemoveSession(this);
    FScreenSnap = value;
    if (FScreenSnap) Screen->AddSession(this);
}

void TForm::SetSnapBuffer(int value)
{
    if (value == FSnapBuffer) return;
    if (FScreenSnap) Screen->RemoveSession(this);
    FSnapBuffer = value;
    if (FScreenSnap) Screen->AddSession(this);
}

int TForm::FrameWidth() const
{
    switch (FBorderStyle) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return 2 * SizeableFrame;
    // Other bordered styles use a 3-pixel frame: width 6, against 16 for the sizeable styles.
    default: return 2 * (SizeableFrame - 5);
    }
}

int TForm::FrameHeight() const
{
    switch (FBorderStyle) {
    case bsNone: return 0;
    case bsSizeable:
    case bsSizeToolWin: return 2 * SizeableFrame + CaptionHeight;
    // With the caption this is 29, against 39 for the sizeable styles.
    default: return 2 * (SizeableFrame - 5) + CaptionHeight;
    }
}

int TForm::ClientWidth() const { return Width() - FrameWidth(); }
int TForm::ClientHeight() const { return Height() - FrameHeight(); }
void TForm::SetClientWidth(int value) { SetWidth(value + FrameWidth()); }
void TForm::SetClientHeight(int value) { SetHeight(value + FrameHeight()); }

void TForm::SetBorderStyle(TFormBorderStyle value)
{
    Changed();
    // The client area keeps its size; the frame around it changes.
    const int clientWidth = ClientWidth(), clientHeight = ClientHeight();
    FBorderStyle = value;
    // Example: a sizeable form of 656 by 519 switched to bsNone becomes 640 by 480.
    SetBounds(Left(), Top(), clientWidth + FrameWidth(), clientHeight + FrameHeight());
}

void TForm::SetVisible(bool value)
{
    if (value == Visible()) return;
    TWinControl::SetVisible(value);
    if (value && OnShow) OnShow(this);
    if (!value && OnHide) OnHide(this);
}

bool TForm::NoteChange(std::uint64_t stamp)
{
    FLastChange = stamp;
    // Only the first change since the last TakeChangedForms queues the handle, and a form with
    // handle 0 is never queued. Returning true stops the owner walk at the form.
    if (!FChangeNoted && FHandle) Screen->NoteChanged(this);
    return true;
}

void TForm::Close()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) return;
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    switch (action) {
    case caNone: break;
    case caHide:
    case caMinimize: Hide(); break;
    // caFree defers the delete through Release instead of freeing the form inside the handler.
    case caFree: Release(); break;
    }
}

void TForm::Release()
{
    TExecutor* executor = Application->Executor();
    // With no executor the form is not released.
    if (!executor) return;
    // The handle, not the pointer, tells whether the form is still alive when
    // the task runs: someone else may have freed it in between.
    executor->Post([handle = FHandle] { Screen->ReleaseWhenFree(handle); });
}

TScreen::TScreen() : TComponent(nullptr) {}

TForm* TScreen::FindForm(std::int64_t handle) const
{
    auto it = FByHandle.find(handle);
    return it == FByHandle.end() ? nullptr : it->second;
}

std::int64_t TScreen::AddForm(TForm* form)
{
    // Zero, negative values and handles already in use are redrawn, so each live form has a unique
    // positive handle.
    std::int64_t handle = 0;
    while (handle <= 0 || FByHandle.contains(handle)) handle = RandomHandle();
    form->FSlot = FForms.size();
    FForms.push_back(form);
    FByHandle.emplace(handle, form);
    // Serials only grow, so a form created later always has a larger serial.
    form->FSerial = ++FSerials;
    return handle;
}

void TScreen::Compact() const
{
    // Removal leaves nullptr holes. Compact squeezes them out and renumbers the slots, and it runs
    // only when a count or an index is asked for.
    if (FHoles == 0) return;
    std::erase(FForms, nullptr);
    for (std::size_t i = 0; i < FForms.size(); ++i) FForms[i]->FSlot = i;
    FHoles = 0;
}

int TScreen::FormCount() const
{
    Compact();
    return static_cast<int>(FForms.size());
}

TForm* TScreen::Forms(int index) const
{
    Compact();
    // at() throws std::out_of_range for a bad index.
    return FForms.at(static_cast<std::size_t>(index));
}

void TScreen::AddSession(TForm* form)
{
    FSessions.insert({form->FSnapBuffer, form->FSerial, form->FHandle});
}

void TScreen::RemoveSession(TForm* form)
{
    FSessions.erase({form->FSnapBuffer, form->FSerial, form->FHandle});
}

std::vector<std::int64_t> TScreen::ExpiredSessions(double elapsed) const
{
    std::vector<TSessionKey> expired;
    // Stops at the first key not yet past elapsed, which relies on FSessions being ordered by
    // Deadline first.
    for (auto it = FSessions.begin(); it != FSessions.end() && it->Deadline < elapsed; ++it) expired.push_back(*it);
    // Puts the newest form first.
    std::sort(expired.begin(), expired.end(),
              [](const TSessionKey& a, const TSessionKey& b) { return a.Serial > b.Serial; });
    std::vector<std::int64_t> handles;
    handles.reserve(expired.size());
    for (const auto& key : expired) handles.push_back(key.Handle);
    return handles;
}

void TScreen::NoteChanged(TForm* form)
{
    form->FChangeNoted = true;
    FChanged.push_back(form->FHandle);
    if (OnFormsChanged) OnFormsChanged();
}

std::vector<std::int64_t> TScreen::TakeChangedForms()
{
    std::vector<std::int64_t> taken;
    taken.swap(FChanged);
    // A handle whose form is already gone is still returned, so the taker learns that it went.
    for (const std::int64_t handle : taken)
        if (TForm* form = FindForm(handle)) form->FChangeNoted = false;
    return taken;
}

void TScreen::RemoveForm(TForm* form)
{
    // Whoever takes changed forms hears of a form that went, too; nobody
    // else keeps its handle.
    if (OnFormsChanged && !form->FChangeNoted) NoteChanged(form);
    else if (!OnFormsChanged && form->FChangeNoted) std::erase(FChanged, form->Handle());
    // Pending releases and snap entries are forgotten along with the handle.
    FByHandle.erase(form->Handle());
    FPendingReleases.erase(form->Handle());
    if (form->FScreenSnap) RemoveSession(form);
    // The last slot is popped off; any other slot becomes a hole for Compact.
    if (form->FSlot + 1 == FForms.size()) {
        FForms.pop_back();
    } else {
        FForms[form->FSlot] = nullptr;
        ++FHoles;
    }
}

void TScreen::ReleaseWhenFree(std::int64_t handle)
{
    // A held form is only marked. For a gone handle FindForm gives nullptr, and deleting nullptr
    // does nothing.
    if (Held(handle)) FPendingReleases.insert(handle);
    else delete FindForm(handle);
}

void TScreen::Hold(std::int64_t handle)
{
    ++FHolds[handle];
}

void TScreen::Unhold(std::int64_t handle)
{
    // Holds nest: only the last Unhold clears the count and, if a release was waiting, posts it
    // again.
    if (--FHolds[handle] > 0) return;
    FHolds.erase(handle);
    if (FPendingReleases.erase(handle) == 0) return;
    if (TExecutor* executor = Application->Executor())
        executor->Post([handle] { Screen->ReleaseWhenFree(handle); });
}

TFormHold::TFormHold(const TForm* form) : FHandle(form->Handle())
{
    // The hold is kept by handle, so it can still be released after the form is deleted.
    Screen->Hold(FHandle);
}

TFormHold::~TFormHold()
{
    Screen->Unhold(FHandle);
}

TApplication::TApplication() : TComponent(nullptr) {}

void TApplication::ProcessMessages()
{
    if (FExecutor) FExecutor->ProcessMessages();
}

// Never destroyed: forms of app libraries may still be alive at exit.
TScreen* Screen = new TScreen;
TApplication* Application = new TApplication;
