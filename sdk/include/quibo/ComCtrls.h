#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <quibo/Controls.h>
#include <quibo/SysUtils.h>

class TTabSheet;

enum class TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
using enum TTabPosition;

enum class TProgressBarOrientation { pbHorizontal, pbVertical };
using enum TProgressBarOrientation;

enum class TTrackBarOrientation { trHorizontal, trVertical };
using enum TTrackBarOrientation;

enum class TDateTimeKind { dtkDate, dtkTime };
using enum TDateTimeKind;

using TTabChangingEvent = std::function<void(TObject* Sender, bool& AllowChange)>;

// A set of pages with tabs; each page is a TTabSheet that is also a child
// control of the page control.
class QB_API TPageControl : public TWinControl {
    QB_CLASS(TPageControl, TWinControl)

    explicit TPageControl(TComponent* AOwner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const { return FPages.at(static_cast<std::size_t>(index)); }

    // The first page added becomes active. Setting asks OnChanging, then
    // fires OnChange; a sheet of another page control is ignored.
    TTabSheet* ActivePage() const { return FActivePage; }
    void SetActivePage(TTabSheet* page);
    // -1 when no page is active; an index out of range activates none.
    int ActivePageIndex() const;
    void SetActivePageIndex(int value);

    // The page after (before) current, wrapping around, optionally only
    // among visible tabs; nullptr when there is none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;

    TTabPosition TabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition value) { FTabPosition = value; Changed(); }

    TEventProperty<TTabChangingEvent> OnChanging;
    TEventProperty<TNotifyEvent> OnChange;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    // The next visible page takes over quietly when the active one leaves.
    void RemovePage(TTabSheet* page);

    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    TTabPosition FTabPosition = tpTop;
};

// One page of a page control; freeing it takes it out of its page control.
class QB_API TTabSheet : public TWinControl {
    QB_CLASS(TTabSheet, TWinControl)

    explicit TTabSheet(TComponent* AOwner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return FPageControl; }
    // Appends the sheet to the page control's pages and parents it there.
    void SetPageControl(TPageControl* value);

    // Position among the pages, -1 without a page control.
    int PageIndex() const;
    void SetPageIndex(int value);
    // Position among the visible tabs, -1 when the tab is hidden.
    int TabIndex() const;

    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool value) { FTabVisible = value; Changed(); }

private:
    friend class TPageControl;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
};

// Position always stays within Min..Max.
class QB_API TProgressBar : public TWinControl {
    QB_CLASS(TProgressBar, TWinControl)

    explicit TProgressBar(TComponent* AOwner);

    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Step() const { return FStep; }
    void SetStep(int value) { FStep = value; Changed(); }
    // Advances by Step; past Max the bar starts over from Min (and the other
    // way round for a negative step), so a busy loop keeps moving.
    void StepIt();
    // Advances by delta, stopping at Min or Max.
    void StepBy(int delta) { SetPosition(FPosition + delta); }

    TProgressBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TProgressBarOrientation value) { FOrientation = value; Changed(); }

private:
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
    TProgressBarOrientation FOrientation = pbHorizontal;
};

// A slider; Position stays within Min..Max and OnChange fires whenever it
// moves, also when a new Min or Max pushes it.
class QB_API TTrackBar : public TWinControl {
    QB_CLASS(TTrackBar, TWinControl)

    explicit TTrackBar(TComponent* AOwner);

    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    // Positions between tick marks.
    int Frequency() const { return FFrequency; }
    void SetFrequency(int value) { FFrequency = value; Changed(); }
    int LineSize() const { return FLineSize; }
    void SetLineSize(int value) { FLineSize = value; Changed(); }
    int PageSize() const { return FPageSize; }
    void SetPageSize(int value) { FPageSize = value; Changed(); }
    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation value) { FOrientation = value; Changed(); }

    TEventProperty<TNotifyEvent> OnChange;

private:
    int FMin = 0;
    int FMax = 10;
    int FPosition = 0;
    int FFrequency = 1;
    int FLineSize = 1;
    int FPageSize = 2;
    TTrackBarOrientation FOrientation = trHorizontal;
};

// Picks a date (dtkDate) or a time of day (dtkTime) out of DateTime, which
// starts as the moment the picker was made.
class QB_API TDateTimePicker : public TWinControl {
    QB_CLASS(TDateTimePicker, TWinControl)

    explicit TDateTimePicker(TComponent* AOwner);

    // The date part is kept within MinDate..MaxDate, keeping the time.
    TDateTime DateTime() const { return FDateTime; }
    void SetDateTime(TDateTime value);
    // The date part; setting keeps the time of day.
    TDateTime Date() const;
    void SetDate(TDateTime value);
    // The time of day; setting keeps the date.
    TDateTime Time() const;
    void SetTime(TDateTime value);

    TDateTimeKind Kind() const { return FKind; }
    void SetKind(TDateTimeKind value) { FKind = value; Changed(); }

    // 0 is no bound. A new bound pulls DateTime inside it.
    TDateTime MinDate() const { return FMinDate; }
    void SetMinDate(TDateTime value);
    TDateTime MaxDate() const { return FMaxDate; }
    void SetMaxDate(TDateTime value);

    TEventProperty<TNotifyEvent> OnChange;

private:
    TDateTime FDateTime;
    TDateTimeKind FKind = dtkDate;
    TDateTime FMinDate = 0;
    TDateTime FMaxDate = 0;
};

class TTreeNodes;
class TTreeView;

// One node of a tree view: a text, the nodes below it, and whether it shows
// them. Nodes are made and freed through their tree view's Items.
class QB_API TTreeNode {
public:
    ~TTreeNode();
    TTreeNode(const TTreeNode&) = delete;
    TTreeNode& operator=(const TTreeNode&) = delete;

    TTreeNodes* Owner() const { return FOwner; }
    TTreeView* TreeView() const;

    const std::string& Text() const { return FText; }
    void SetText(const std::string& value);

    // nullptr for a node at the top level.
    TTreeNode* Parent() const;
    int Count() const { return static_cast<int>(FChildren.size()); }
    TTreeNode* Item(int index) const { return FChildren.at(static_cast<std::size_t>(index)).get(); }
    bool HasChildren() const { return !FChildren.empty(); }
    // Position among its siblings; depth below the top level (0 at the top);
    // position in the whole tree, read top to bottom.
    int Index() const;
    int Level() const;
    int AbsoluteIndex() const;

    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node top to bottom, whatever is expanded; nullptr at the end.
    TTreeNode* GetNext() const;
    // Whether every node above it is expanded, so that it shows.
    bool IsVisible() const;

    // Expanding asks OnExpanding and then fires OnExpanded; collapsing asks
    // OnCollapsing and fires OnCollapsed. A refused change leaves it as it is.
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);

    // The tree view's selection, see TTreeView::SetSelected.
    bool Selected() const;
    void SetSelected(bool value);

    // The app's own pointer, never touched by the tree.
    void* Data() const { return FData; }
    void SetData(void* value) { FData = value; }

    // Unique within its tree view and never reused there: the page names
    // the node by it.
    std::int64_t ItemId() const { return FItemId; }

    // Frees the node and everything below it.
    void Delete();
    void DeleteChildren();

private:
    friend class TTreeNodes;
    TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::string text, std::int64_t itemId);
    void Changed() const;
    void ExpandAll(bool value, bool recurse);

    TTreeNodes* FOwner;
    TTreeNode* FParent;  // the hidden root for a top-level node
    std::string FText;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
    bool FExpanded = false;
    void* FData = nullptr;
    std::int64_t FItemId;
};

// The nodes of a tree view, top level first; Item and Count run over every
// node, top to bottom.
class QB_API TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* owner);
    ~TTreeNodes();
    TTreeNodes(const TTreeNodes&) = delete;
    TTreeNodes& operator=(const TTreeNodes&) = delete;

    TTreeView* Owner() const { return FOwner; }
    int Count() const;
    // std::out_of_range outside 0..Count-1.
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstNode() const { return FRoot->GetFirstChild(); }
    // The node with this ItemId, nullptr when there is none.
    TTreeNode* FindItemId(std::int64_t itemId) const;

    // Each throws std::invalid_argument for a node of another tree.
    // A new last (first) sibling of sibling; at the top level for nullptr.
    TTreeNode* Add(TTreeNode* sibling, const std::string& text);
    TTreeNode* AddFirst(TTreeNode* sibling, const std::string& text);
    // A new last (first) child of parent; at the top level for nullptr.
    TTreeNode* AddChild(TTreeNode* parent, const std::string& text);
    TTreeNode* AddChildFirst(TTreeNode* parent, const std::string& text);
    // A new node just before sibling; last at the top level for nullptr.
    TTreeNode* Insert(TTreeNode* sibling, const std::string& text);

    // Frees the node and everything below it; a node of another tree is
    // ignored. The selection goes quietly when it is among them.
    void Delete(TTreeNode* node);
    void Clear();

private:
    friend class TTreeNode;
    TTreeNode* Place(TTreeNode* parent, std::size_t index, const std::string& text);

    TTreeView* FOwner;
    std::unique_ptr<TTreeNode> FRoot;
    std::int64_t FLastItemId = 0;
};

using TTVChangingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = std::function<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

// A tree of text nodes, with one selected node (or none).
class QB_API TTreeView : public TWinControl {
    QB_CLASS(TTreeView, TWinControl)

    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    TTreeNodes& Items() { return FItems; }
    const TTreeNodes& Items() const { return FItems; }

    // Selecting asks OnChanging, then fires OnChange; a node of another
    // tree is ignored, nullptr selects none.
    TTreeNode* Selected() const { return FSelected; }
    void SetSelected(TTreeNode* node);

    void FullExpand();
    void FullCollapse();

    TEventProperty<TTVChangingEvent> OnChanging;
    TEventProperty<TTVChangedEvent> OnChange;
    TEventProperty<TTVExpandingEvent> OnExpanding;
    TEventProperty<TTVExpandedEvent> OnExpanded;
    TEventProperty<TTVCollapsingEvent> OnCollapsing;
    TEventProperty<TTVExpandedEvent> OnCollapsed;

private:
    friend class TTreeNodes;
    TTreeNodes FItems;
    TTreeNode* FSelected = nullptr;
};
