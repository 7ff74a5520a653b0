#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <quibo/Controls.h>

class TExecutor;
class TForm;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using enum TCloseAction;

enum class TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using enum TFormBorderStyle;

// Stand-in for the drag object of a docking event; the server passes a dummy.
class QB_API TDragDockObject : public TObject {
    QB_CLASS(TDragDockObject, TObject)
};

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using THelpEvent = std::function<bool(std::uint16_t Command, std::intptr_t Data, bool& CallHelp)>;
using TStartDockEvent = std::function<void(TObject* Sender, TDragDockObject*& DragObject)>;

class QB_API TControlScrollBar {
public:
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }

private:
    bool FVisible = true;
};

// A top-level window: one page of an app. Its Handle identifies it for its
// whole life; the screen lists it from construction to destruction.
class QB_API TForm : public TWinControl {
    QB_CLASS(TForm, TWinControl)

    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    // Positive, below 2^53, unique among live forms and not guessable.
    std::int64_t Handle() const { return FHandle; }

    // Outer size = client size + frame, as the border style gives it.
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int value) override;
    void SetClientHeight(int value) override;
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);

    // Session mark and deadline, set by the server; the page shows neither.
    // The screen keeps session forms ordered by deadline as they change.
    bool ScreenSnap() const { return FScreenSnap; }
    void SetScreenSnap(bool value);
    int SnapBuffer() const { return FSnapBuffer; }
    void SetSnapBuffer(int value);

    const std::string& HelpKeyword() const { return FHelpKeyword; }
    // The answer mode and the script for the page; what the server sets
    // back once they are answered ("normal", "") asks nothing of the page.
    void SetHelpKeyword(const std::string& value)
    {
        FHelpKeyword = value;
        if (value != "normal") Changed();
    }
    const std::string& HelpFile() const { return FHelpFile; }
    void SetHelpFile(const std::string& value)
    {
        FHelpFile = value;
        if (!value.empty()) Changed();
    }

    bool TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(bool value) { FTransparentColor = value; Changed(); }
    TColor TransparentColorValue() const { return FTransparentColorValue; }
    void SetTransparentColorValue(TColor value) { FTransparentColorValue = value; Changed(); }

    // The form hears every key of its page first (OnKeyDown, OnKeyPress,
    // OnKeyUp), before the control that has the focus; without it, only the
    // keys pressed where no control has the focus.
    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; Changed(); }

    TControlScrollBar& VertScrollBar() { return FVertScrollBar; }
    const TControlScrollBar& VertScrollBar() const { return FVertScrollBar; }
    TControlScrollBar& HorzScrollBar() { return FHorzScrollBar; }
    const TControlScrollBar& HorzScrollBar() const { return FHorzScrollBar; }

    // Handle of the (hidden) window the form is parked in.
    std::intptr_t ParentWindow() const { return FParentWindow; }
    void SetParentWindow(std::intptr_t value) { FParentWindow = value; Changed(); }

    void SetVisible(bool value) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // Asks OnCloseQuery, then OnClose decides what closing means: hide (the
    // default), nothing, or free the form once the current task is done.
    void Close();
    // Frees the form once the current task has returned, and not before the
    // last hold on it ends (never twice).
    void Release();

    TEventProperty<TNotifyEvent> OnShow;
    TEventProperty<TNotifyEvent> OnHide;
    TEventProperty<TCloseQueryEvent> OnCloseQuery;
    TEventProperty<TCloseEvent> OnClose;
    TEventProperty<THelpEvent> OnHelp;
    TEventProperty<TStartDockEvent> OnStartDock;

    // What the server keeps with the form from one reply to the next; apps
    // leave it alone.
    std::shared_ptr<void> ServerData;

    // The stamp of the latest change in the form or what it owns.
    std::uint64_t LastChange() const { return FLastChange; }

protected:
    bool NoteChange(std::uint64_t stamp) override;

private:
    friend class TScreen;
    int FrameWidth() const;
    int FrameHeight() const;

    std::int64_t FHandle = 0;
    std::uint64_t FSerial = 0;  // creation order among all forms
    std::size_t FSlot = 0;      // its place in the screen's list
    TFormBorderStyle FBorderStyle = bsSizeable;
    bool FScreenSnap = false;
    int FSnapBuffer = 0;
    std::string FHelpKeyword;
    std::string FHelpFile;
    bool FTransparentColor = false;
    bool FKeyPreview = false;
    TColor FTransparentColorValue = clBlack;
    TControlScrollBar FVertScrollBar;
    TControlScrollBar FHorzScrollBar;
    std::intptr_t FParentWindow = 0;
    std::uint64_t FLastChange = 0;
    bool FChangeNoted = false;  // among TScreen's changed forms
};

// The live forms of the process, in creation order, and by handle.
class QB_API TScreen : public TComponent {
    QB_CLASS(TScreen, TComponent)

    TScreen();

    int FormCount() const;
    TForm* Forms(int index) const;
    // The forms marked as a page's session.
    int SessionCount() const { return static_cast<int>(FSessions.size()); }
    // The handles of session forms whose deadline is below elapsed seconds,
    // the last created first; the cost is theirs alone, however many
    // sessions live.
    std::vector<std::int64_t> ExpiredSessions(double elapsed) const;
    // The live form with this handle, or nullptr.
    TForm* FindForm(std::int64_t handle) const;
    // Whether the core is working on the form (see TFormHold).
    bool Held(std::int64_t handle) const { return FHolds.contains(handle); }

    // The handles of the forms changed since the last call, each once, in
    // the order of their first change; some may be gone by now (while
    // OnFormsChanged is set, every form that went is among them).
    std::vector<std::int64_t> TakeChangedForms();
    // Called when a form changes that was not waiting to be taken yet:
    // whoever takes the changed forms learns there is something to take.
    std::function<void()> OnFormsChanged;

private:
    friend class TForm;
    friend class TFormHold;
    std::int64_t AddForm(TForm* form);
    void RemoveForm(TForm* form);
    void Hold(std::int64_t handle);
    void Unhold(std::int64_t handle);
    void ReleaseWhenFree(std::int64_t handle);
    void NoteChanged(TForm* form);
    void AddSession(TForm* form);
    void RemoveSession(TForm* form);
    void Compact() const;

    struct TSessionKey {
        int Deadline;
        std::uint64_t Serial;
        std::int64_t Handle;
        bool operator<(const TSessionKey& other) const
        {
            return Deadline != other.Deadline ? Deadline < other.Deadline : Serial < other.Serial;
        }
    };

    // In creation order; a freed form leaves a hole until the list is read,
    // so freeing many forms costs no move of the whole list for each.
    mutable std::vector<TForm*> FForms;
    mutable std::size_t FHoles = 0;
    std::uint64_t FSerials = 0;
    std::set<TSessionKey> FSessions;
    std::vector<std::int64_t> FChanged;
    std::unordered_map<std::int64_t, TForm*> FByHandle;
    std::unordered_map<std::int64_t, int> FHolds;
    std::unordered_set<std::int64_t> FPendingReleases;
};

// Keeps a form alive while the core works on it, also when app code pumps
// the loop: a release (or the session sweep) that comes meanwhile waits
// until the last hold ends.
class QB_API TFormHold {
public:
    explicit TFormHold(const TForm* form);
    ~TFormHold();
    TFormHold(const TFormHold&) = delete;
    TFormHold& operator=(const TFormHold&) = delete;

private:
    std::int64_t FHandle;
};

// The process: its title and the core loop that apps may pump.
class QB_API TApplication : public TComponent {
    QB_CLASS(TApplication, TComponent)

    TApplication();

    const std::string& Title() const { return FTitle; }
    void SetTitle(const std::string& value) { FTitle = value; Changed(); }

    // Lets queued requests, timers and the sweep run before returning.
    void ProcessMessages();

    TExecutor* Executor() const { return FExecutor; }
    void SetExecutor(TExecutor* executor) { FExecutor = executor; Changed(); }

    // Where the server stores uploads, relative to the working folder (its
    // base folder): "upload", or "upload.node2" for node 2 of several
    // servers that share the base folder.
    const std::string& UploadFolder() const { return FUploadFolder; }
    void SetUploadFolder(const std::string& value) { FUploadFolder = value; Changed(); }

private:
    std::string FTitle;
    TExecutor* FExecutor = nullptr;
    std::string FUploadFolder = "upload";
};

// One of each per process, shared by the server, every plug-in and every app.
QB_API extern TScreen* Screen;
QB_API extern TApplication* Application;
