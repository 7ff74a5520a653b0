/*
 * Implements page, progress, track-bar and date-time-picker controls. Each setter calls Changed()
 * first, then keeps its value inside the control's bounds, and the change events fire only when
 * the stored value actually moves. A page control and its tab sheets point at each other: the page
 * control holds the list of sheets and each sheet holds a back pointer to it. Inserting, removing
 * and both destructors keep the two sides in step.
 */
#include <quibo/ComCtrls.h>

#include <algorithm>
#include <cmath>

namespace {
int ClampTo(int value, int min, int max)
{
    // std::clamp needs low <= high, so a maximum below the minimum is raised to it: ClampTo(7, 10,
    // 5) gives 10.
    return std::clamp(value, min, std::max(min, max));
}

// A date-time before 1899-12-30 is negative while its time counts forward,
// so the two parts are joined by sign.
TDateTime DatePart(TDateTime value) { return std::trunc(value); }
TDateTime TimePart(TDateTime value) { return std::fabs(value - std::trunc(value)); }
// Example: -1.25 splits into date -1 and time 0.25, and Join(-1, 0.25) gives -1.25 again, where
// plain addition would give -0.75.
TDateTime Join(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }
}  // namespace

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 289, 193);
}

TPageControl::~TPageControl()
{
    // The sheets are freed as child controls once this part is gone, so
    // they must not call back.
    for (auto* page : FPages) page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page)
{
    Changed();
    FPages.push_back(page);
    page->FPageControl = this;
    page->Changed();
    // The first sheet inserted becomes the active page; sheets inserted later leave the active
    // page alone.
    if (!FActivePage) FActivePage = page;
}

void TPageControl::RemovePage(TTabSheet* page)
{
    Changed();
    // The next visible tab is found before the erase, while the sheet's position is still known; a
    // lone visible sheet finds only itself and so leaves no successor.
    TTabSheet* next = FindNextPage(page, true, true);
    if (next == page) next = nullptr;
    std::erase(FPages, page);
    page->FPageControl = nullptr;
    page->Changed();
    // The active page moves to that successor directly, without OnChanging or OnChange.
    if (FActivePage == page) FActivePage = next;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    Changed();
    // A sheet that belongs to another control is ignored; nullptr is accepted and clears the
    // active page.
    if (page && page->FPageControl != this) return;
    if (page == FActivePage) return;
    bool allowChange = true;
    // OnChanging can veto the switch by clearing allowChange, and then neither the active page nor
    // OnChange is touched.
    if (OnChanging) OnChanging(this, allowChange);
    if (!allowChange) return;
    FActivePage = page;
    if (OnChange) OnChange(this);
}

int TPageControl::ActivePageIndex() const
{
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int value)
{
    Changed();
    SetActivePage(value >= 0 && value < PageCount() ? Pages(value) : nullptr);
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    const int count = PageCount();
    if (count == 0) return nullptr;
    auto it = std::find(FPages.begin(), FPages.end(), current);
    // If current is not in the list, the start sits just before the first page (forward) or just
    // after the last (backward), so the first step lands on page 0 or on page count-1.
    int index = it != FPages.end() ? static_cast<int>(it - FPages.begin()) : goForward ? count - 1 : 0;
    for (int i = 0; i < count; ++i) {
        // Stepping back adds count-1 instead of subtracting 1, so the modulus never sees a
        // negative value: with 3 pages, going backward from 0 gives (0+2)%3 = 2.
        index = (index + (goForward ? 1 : count - 1)) % count;
        TTabSheet* page = FPages[static_cast<std::size_t>(index)];
        // Each page is tried at most once and the starting page last, so nullptr means no page
        // qualifies.
        if (!checkTabVisible || page->TabVisible()) return page;
    }
    return nullptr;
}

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {}

TTabSheet::~TTabSheet()
{
    if (FPageControl) FPageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* value)
{
    Changed();
    if (value == FPageControl) return;
    if (FPageControl) FPageControl->RemovePage(this);
    SetParent(value);
    if (value) value->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl) return -1;
    const auto& pages = FPageControl->FPages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int value)
{
    Changed();
    if (!FPageControl) return;
    auto& pages = FPageControl->FPages;
    std::erase(pages, this);
    // The clamp runs after the removal, so any index that is too large puts the sheet last: with 3
    // sheets, SetPageIndex(9) gives index 2.
    value = std::clamp(value, 0, static_cast<int>(pages.size()));
    pages.insert(pages.begin() + value, this);
}

int TTabSheet::TabIndex() const
{
    // Only visible tabs ahead of this sheet are counted, so hidden sheets take no tab index: with
    // A hidden, then B and C, sheet C gets 1.
    if (!FPageControl || !FTabVisible) return -1;
    int index = 0;
    for (auto* page : FPageControl->FPages) {
        if (page == this) return index;
        if (page->FTabVisible) ++index;
    }
    return -1;
}

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 17);
}

void TProgressBar::SetMin(int value)
{
    Changed();
    FMin = value;
    FPosition = ClampTo(FPosition, FMin, FMax);
}

void TProgressBar::SetMax(int value)
{
    Changed();
    FMax = value;
    FPosition = ClampTo(FPosition, FMin, FMax);
}

void TProgressBar::SetPosition(int value)
{
    Changed();
    FPosition = ClampTo(value, FMin, FMax);
}

void TProgressBar::StepIt()
{
    Changed();
    // The sums are done in long long, so Max - Min and Position + Step cannot overflow int.
    const long long range = static_cast<long long>(FMax) - FMin;
    long long next = static_cast<long long>(FPosition) + FStep;
    // Stepping past either end wraps around the range. With Min 0, Max 100 and Step 10, position
    // 95 goes to 105 and wraps to 5. With Step -10, position 5 goes to -5 and wraps to 95.
    if (range > 0 && next > FMax) next = FMin + (next - FMin) % range;
    if (range > 0 && next < FMin) next = FMax - (FMin - next) % range;
    SetPosition(static_cast<int>(next));
}

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
    SetBounds(0, 0, 150, 45);
}

void TTrackBar::SetMin(int value)
{
    Changed();
    FMin = value;
    // The position is re-clamped through SetPosition, so a bound change that moves it fires
    // OnChange.
    SetPosition(FPosition);
}

void TTrackBar::SetMax(int value)
{
    Changed();
    FMax = value;
    SetPosition(FPosition);
}

void TTrackBar::SetPosition(int value)
{
    Changed();
    value = ClampTo(value, FMin, FMax);
    if (value == FPosition) return;
    FPosition = value;
    if (OnChange) OnChange(this);
}

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner), FDateTime(::Now())
{
    SetBounds(0, 0, 186, 21);
    SetColor(clWindow);
}

void TDateTimePicker::SetDateTime(TDateTime value)
{
    Changed();
    TDateTime date = DatePart(value);
    // A bound of zero counts as unset. Only date parts are compared, so the time of day never
    // trips a bound.
    if (FMinDate != 0 && date < DatePart(FMinDate)) date = DatePart(FMinDate);
    if (FMaxDate != 0 && date > DatePart(FMaxDate)) date = DatePart(FMaxDate);
    // When a bound moved the date, the original time of day is kept on the new date.
    if (date != DatePart(value)) value = Join(date, TimePart(value));
    if (value == FDateTime) return;
    FDateTime = value;
    if (OnChange) OnChange(this);
}

TDateTime TDateTimePicker::Date() const
{
    return DatePart(FDateTime);
}

void TDateTimePicker::SetDate(TDateTime value)
{
    Changed();
    // Keeps the current time of day and routes through SetDateTime, so the date bounds and
    // OnChange still apply.
    SetDateTime(Join(DatePart(value), TimePart(FDateTime)));
}

TDateTime TDateTimePicker::Time() const
{
    return TimePart(FDateTime);
}

void TDateTimePicker::SetTime(TDateTime value)
{
    Changed();
    SetDateTime(Join(DatePart(FDateTime), TimePart(value)));
}

void TDateTimePicker::SetMinDate(TDateTime value)
{
    Changed();
    FMinDate = value;
    SetDateTime(FDateTime);
}

void TDateTimePicker::SetMaxDate(TDateTime value)
{
    Changed();
    FMaxDate = value;
    SetDateTime(FDateTime);
}
