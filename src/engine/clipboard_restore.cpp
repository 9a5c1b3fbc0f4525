#include "engine/clipboard_restore.h"

#include <mutex>
#include <optional>
#include <utility>

namespace {
struct Debt {
    std::uint64_t use;
    std::optional<std::string> users_text;  // none: nothing to give back
};

// One lock over the debts and every clipboard call made for them, so that a
// use beginning and a restore coming at the same moment happen one after the
// other. Nothing here runs on the GTK main thread, which the calls wait for.
std::mutex DEBTS_MUTEX;
std::uint64_t LAST_USE = 0;
// Per selection, what its newest use owes, until it is given back or forgiven.
std::optional<Debt> DEBTS[2];

std::optional<Debt>& debt_of(Selection selection) { return DEBTS[selection == Selection::primary ? 1 : 0]; }

// The debt of `use`, taken out of the book; none once a newer use began or it was settled.
std::optional<Debt> settle(const SelectionUse& use) {
    auto& debt = debt_of(use.selection);
    if (!debt || debt->use != use.number) return std::nullopt;
    return std::exchange(debt, std::nullopt);
}
}  // namespace

std::expected<SelectionUse, std::string> begin_selection_use(std::string_view text, Selection selection) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto swapped = pasteboard_swap_text(text, selection);
    if (!swapped) return std::unexpected(swapped.error());
    auto& debt = debt_of(selection);
    std::optional<std::string> users_text =
        debt && swapped->own_write ? std::move(debt->users_text) : std::move(swapped->text);
    debt = Debt{++LAST_USE, std::move(users_text)};
    return SelectionUse{selection, debt->use};
}

std::expected<void, std::string> put_for_good(std::string_view text, Selection selection) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto written = pasteboard_write_text(text, selection);
    if (written) debt_of(selection).reset();
    return written;
}

void give_back_if_untouched(const SelectionUse& use) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto debt = settle(use);
    if (debt && debt->users_text) (void)pasteboard_write_text_if_own(*debt->users_text, use.selection);
}

void give_back_now(const SelectionUse& use) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto debt = settle(use);
    if (debt && debt->users_text) (void)pasteboard_write_text(*debt->users_text, use.selection);
}

void give_back_and_keep(const SelectionUse& use) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto& debt = debt_of(use.selection);
    if (debt && debt->use == use.number && debt->users_text) (void)pasteboard_write_text(*debt->users_text, use.selection);
}

void give_back_if_taken(const SelectionUse& use) {
    std::lock_guard guard(DEBTS_MUTEX);
    auto debt = settle(use);
    if (debt && debt->users_text) (void)pasteboard_write_text_if_taken(*debt->users_text, use.selection);
}

void forgive(const SelectionUse& use) {
    std::lock_guard guard(DEBTS_MUTEX);
    (void)settle(use);
}
