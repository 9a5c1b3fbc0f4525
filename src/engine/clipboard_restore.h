#pragma once
// Our own uses of the clipboard and of PRIMARY (a paste, a selection read)
// and the user's text each one owes back. Only the newest use of a selection
// gives the user's text back: one that begins while an earlier one still owes
// it takes that debt over (when the selection still holds our write) instead
// of taking our own earlier text for the user's.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/pasteboard.h"

struct SelectionUse {
    Selection selection;
    std::uint64_t number;
};

// Puts `text` on the selection as our newest use of it and notes the text
// owed to the user: what the selection held, or, when it still held our
// earlier use's write, what that use owed. Nothing changes when it fails.
std::expected<SelectionUse, std::string> begin_selection_use(std::string_view text, Selection selection);

// Puts `text` on the selection with nothing owed for it: an earlier use's
// restore no longer comes.
std::expected<void, std::string> put_for_good(std::string_view text, Selection selection);

// The timed restore after a paste: gives the user's text back while `use` is
// still the newest use of its selection and the selection still holds our
// write; otherwise leaves the selection as it is.
void give_back_if_untouched(const SelectionUse& use);

// Gives the user's text back whatever the selection holds now (the answer of
// the application a selection read asked), while `use` is still the newest.
void give_back_now(const SelectionUse& use);

// Gives the user's text back now and keeps `use` owing it, for an
// application that may still put its answer on the selection (a copy it
// publishes after we gave up waiting): give_back_if_taken undoes that.
void give_back_and_keep(const SelectionUse& use);

// Gives the user's text back once more when something has replaced our
// write on the selection since, while `use` is still the newest use of it;
// then `use` owes nothing.
void give_back_if_taken(const SelectionUse& use);

// Gives nothing back: the text of `use` stays on the selection.
void forgive(const SelectionUse& use);
