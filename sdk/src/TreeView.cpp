/*
 * Keeps the node tree behind a tree-view control. TTreeNodes owns a hidden root whose children are
 * the top-level nodes, each node owns its children through unique_ptr, and every change calls the
 * view's Changed. GetNext walks the tree in depth-first pre-order, including collapsed nodes, and
 * Count, Item, AbsoluteIndex and FindItemId all walk from GetFirstNode, so their cost grows with
 * the tree. Expanding, collapsing and selecting first ask the view's handlers, which can veto by
 * clearing allow, then report the change. Deleting a node clears the selection when the selection
 * lies in the deleted subtree.
 */
#include <quibo/ComCtrls.h>

#include <algorithm>
#include <stdexcept>

TTreeNode::TTreeNode(TTreeNodes* owner, TTreeNode* parent, std::string text, std::int64_t itemId)
    : FOwner(owner), FParent(parent), FText(std::move(text)), FItemId(itemId)
{
}

TTreeNode::~TTreeNode() = default;

TTreeView* TTreeNode::TreeView() const
{
    return FOwner->Owner();
}

void TTreeNode::Changed() const
{
    FOwner->Owner()->Changed();
}

void TTreeNode::SetText(const std::string& value)
{
    FText = value;
    Changed();
}

// Top-level nodes have the hidden root as FParent but report null here; only the root itself has a
// null FParent.
TTreeNode* TTreeNode::Parent() const
{
    return FParent == FOwner->FRoot.get() ? nullptr : FParent;
}

// Linear search among the siblings; the root gives -1.
int TTreeNode::Index() const
{
    if (!FParent) return -1;
    const auto& siblings = FParent->FChildren;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& node) { return node.get() == this; });
    return static_cast<int>(it - siblings.begin());
}

// Top-level nodes are at level 0.
int TTreeNode::Level() const
{
    int level = 0;
    for (const TTreeNode* node = Parent(); node; node = node->Parent()) ++level;
    return level;
}

// Position in pre-order, counting collapsed nodes; with top-level nodes A (child A1) and B, A is
// 0, A1 is 1 and B is 2.
int TTreeNode::AbsoluteIndex() const
{
    int index = 0;
    for (const TTreeNode* node = FOwner->GetFirstNode(); node && node != this; node = node->GetNext()) ++index;
    return index;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    if (!FParent) return nullptr;
    const int next = Index() + 1;
    return next < FParent->Count() ? FParent->Item(next) : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const
{
    if (!FParent) return nullptr;
    const int previous = Index() - 1;
    return previous >= 0 ? FParent->Item(previous) : nullptr;
}

// Returns the first child, or else the next sibling of this node or of its nearest ancestor that
// has one. The loop stops at the hidden root, so the last node gives null.
TTreeNode* TTreeNode::GetNext() const
{
    if (TTreeNode* child = GetFirstChild()) return child;
    for (const TTreeNode* node = this; node && node->FParent; node = node->FParent)
        if (TTreeNode* sibling = node->GetNextSibling()) return sibling;
    return nullptr;
}

// The hidden root's state does not count, since Parent() stops below it.
bool TTreeNode::IsVisible() const
{
    for (const TTreeNode* node = Parent(); node; node = node->Parent())
        if (!node->FExpanded) return false;
    return true;
}

// An unchanged value fires no handler. Only the handlers for the requested direction run, and a
// cleared allow leaves the node as it was.
void TTreeNode::SetExpanded(bool value)
{
    if (value == FExpanded) return;
    TTreeView* view = TreeView();
    bool allow = true;
    if (value && view->OnExpanding) view->OnExpanding(view, this, allow);
    if (!value && view->OnCollapsing) view->OnCollapsing(view, this, allow);
    if (!allow) return;
    FExpanded = value;
    Changed();
    if (value && view->OnExpanded) view->OnExpanded(view, this);
    if (!value && view->OnCollapsed) view->OnCollapsed(view, this);
}

void TTreeNode::ExpandAll(bool value, bool recurse)
{
    SetExpanded(value);
    if (!recurse) return;
    // By position: a handler may add or free nodes on the way.
    for (int i = 0; i < Count(); ++i) Item(i)->ExpandAll(value, true);
}

void TTreeNode::Expand(bool recurse)
{
    ExpandAll(true, recurse);
}

void TTreeNode::Collapse(bool recurse)
{
    ExpandAll(false, recurse);
}

bool TTreeNode::Selected() const
{
    return TreeView()->Selected() == this;
}

// Clearing only acts when this node is the one selected.
void TTreeNode::SetSelected(bool value)
{
    TTreeView* view = TreeView();
    if (value) view->SetSelected(this);
    else if (view->Selected() == this) view->SetSelected(nullptr);
}

void TTreeNode::Delete()
{
    FOwner->Delete(this);
}

// Deleting from the back leaves the other children's positions unchanged; each Delete calls
// Changed.
void TTreeNode::DeleteChildren()
{
    while (!FChildren.empty()) FOwner->Delete(FChildren.back().get());
}

// The hidden root has no parent and item id 0; Delete refuses to remove it.
TTreeNodes::TTreeNodes(TTreeView* owner)
    : FOwner(owner), FRoot(new TTreeNode(this, nullptr, std::string(), 0))
{
}

TTreeNodes::~TTreeNodes() = default;

int TTreeNodes::Count() const
{
    int count = 0;
    for (const TTreeNode* node = GetFirstNode(); node; node = node->GetNext()) ++count;
    return count;
}

// Counts in pre-order, collapsed nodes included, and throws for a negative index or one past the
// end.
TTreeNode* TTreeNodes::Item(int index) const
{
    TTreeNode* node = index >= 0 ? GetFirstNode() : nullptr;
    for (int i = 0; node && i < index; ++i) node = node->GetNext();
    if (!node) throw std::out_of_range("tree node index out of range");
    return node;
}

// Returns the first match in pre-order.
TTreeNode* TTreeNodes::FindItemId(std::int64_t itemId) const
{
    for (TTreeNode* node = GetFirstNode(); node; node = node->GetNext())
        if (node->ItemId() == itemId) return node;
    return nullptr;
}

// The index is clamped to the child count, so any larger index appends; item ids come from a
// counter that only increases.
TTreeNode* TTreeNodes::Place(TTreeNode* parent, std::size_t index, const std::string& text)
{
    auto& children = parent->FChildren;
    auto* node = new TTreeNode(this, parent, text, ++FLastItemId);
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(std::min(index, children.size())),
                    std::unique_ptr<TTreeNode>(node));
    FOwner->Changed();
    return node;
}

namespace {
// A node of another tree adds nothing to this one.
void CheckOwner(const TTreeNode* node, const TTreeNodes* nodes)
{
    if (node && node->Owner() != nodes) throw std::invalid_argument("the node belongs to another tree");
}
}  // namespace

// The new node goes last among the sibling's siblings; a null sibling means the top level.
TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const std::string& text)
{
    CheckOwner(sibling, this);
    TTreeNode* parent = sibling ? sibling->FParent : FRoot.get();
    return Place(parent, parent->FChildren.size(), text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const std::string& text)
{
    CheckOwner(sibling, this);
    return Place(sibling ? sibling->FParent : FRoot.get(), 0, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const std::string& text)
{
    CheckOwner(parent, this);
    TTreeNode* under = parent ? parent : FRoot.get();
    return Place(under, under->FChildren.size(), text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const std::string& text)
{
    CheckOwner(parent, this);
    return Place(parent ? parent : FRoot.get(), 0, text);
}

// Takes the sibling's position, so the new node lands just before it.
TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const std::string& text)
{
    CheckOwner(sibling, this);
    if (!sibling) return Add(nullptr, text);
    return Place(sibling->FParent, static_cast<std::size_t>(sibling->Index()), text);
}

void TTreeNodes::Delete(TTreeNode* node)
{
    // Null nodes, nodes of another tree and the root are ignored without error.
    if (!node || node->Owner() != this || node == FRoot.get()) return;
    // Walks up from the selection; clearing it here fires neither OnChanging nor OnChange.
    for (const TTreeNode* selected = FOwner->FSelected; selected; selected = selected->Parent())
        if (selected == node) {
            FOwner->FSelected = nullptr;
            break;
        }
    auto& siblings = node->FParent->FChildren;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto& child) { return child.get() == node; });
    // Taken out first, so the tree never shows a half-freed node.
    std::unique_ptr<TTreeNode> gone = std::move(*it);
    siblings.erase(it);
    // gone still holds the subtree, so Changed runs before the nodes are freed at return.
    FOwner->Changed();
}

void TTreeNodes::Clear()
{
    // The selection is dropped without handlers.
    FOwner->FSelected = nullptr;
    FRoot->FChildren.clear();
    FOwner->Changed();
}

TTreeView::TTreeView(TComponent* AOwner) : TWinControl(AOwner), FItems(this)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
}

TTreeView::~TTreeView()
{
    FSelected = nullptr;
}

void TTreeView::SetSelected(TTreeNode* node)
{
    // The same node, or a node of another tree, returns without handlers; OnChanging can veto
    // before the change.
    if (node == FSelected || (node && node->Owner() != &FItems)) return;
    bool allow = true;
    if (OnChanging) OnChanging(this, node, allow);
    if (!allow) return;
    FSelected = node;
    Changed();
    if (OnChange) OnChange(this, node);
}

void TTreeView::FullExpand()
{
    // Walks the top-level siblings and expands each subtree; handlers can still veto single nodes.
    for (TTreeNode* node = FItems.GetFirstNode(); node; node = node->GetNextSibling()) node->Expand(true);
}

void TTreeView::FullCollapse()
{
    for (TTreeNode* node = FItems.GetFirstNode(); node; node = node->GetNextSibling()) node->Collapse(true);
}
