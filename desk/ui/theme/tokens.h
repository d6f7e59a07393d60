// The theme's measures as named tokens: the spacing ladder, the corner radii and the type
// scale. Widget code names a token; the numbers live here only.
#pragma once

#include <QtGlobal>

namespace theme {

// Gaps between widgets and margins around them, in logical pixels.
enum class Space {
    None,
    Hair,  // 1: just inside a one-pixel border
    XXS,   // 2: lines of one block
    XS,    // 4
    Tight, // 6: a label and its value, an icon and its text
    S,     // 8
    Snug,  // 10: controls in a row
    M,     // 12
    Cozy,  // 14: rows of a form, entries of a card
    L,     // 16
    Loose, // 20
    XL,    // 24: inside dialogs and pages
    Wide,  // 28
    XXL,   // 32
    XXXL,  // 40: around a page of its own
    Huge,  // 48
};

[[nodiscard]] constexpr int px(Space s) {
    switch (s) {
    case Space::None:
        return 0;
    case Space::Hair:
        return 1;
    case Space::XXS:
        return 2;
    case Space::XS:
        return 4;
    case Space::Tight:
        return 6;
    case Space::S:
        return 8;
    case Space::Snug:
        return 10;
    case Space::M:
        return 12;
    case Space::Cozy:
        return 14;
    case Space::L:
        return 16;
    case Space::Loose:
        return 20;
    case Space::XL:
        return 24;
    case Space::Wide:
        return 28;
    case Space::XXL:
        return 32;
    case Space::XXXL:
        return 40;
    case Space::Huge:
        return 48;
    }
    return 0;
}

// Corner radii by what carries them.
enum class Radius {
    None,   // square
    Thumb,  // 3: scroll bar thumbs
    Pill,   // 4: status pills, check boxes, small marks
    Chip,   // 6: chips, tool tips, small tiles
    Button, // 8: buttons, inputs, icon discs
    Card,   // 10: cards, menus
    Dialog, // 12: dialogs, large discs
};

[[nodiscard]] constexpr int px(Radius r) {
    switch (r) {
    case Radius::None:
        return 0;
    case Radius::Thumb:
        return 3;
    case Radius::Pill:
        return 4;
    case Radius::Chip:
        return 6;
    case Radius::Button:
        return 8;
    case Radius::Card:
        return 10;
    case Radius::Dialog:
        return 12;
    }
    return 0;
}

// The type scale. Text steps use the text face; the Display steps the bold heading face.
enum class Type {
    Micro,        // 11: badges, key hints, group headings
    Caption,      // 12: captions, secondary lines, tool tips
    Meta,         // 12.5: column headings, details under a name
    Label,        // 13: field labels, chips, compact rows
    Hint,         // 13.5: explanations, empty-state messages
    Body,         // 14: text and buttons
    Input,        // 14.5: inputs, dialog texts, names in rows
    Subtitle,     // 15: card and row titles
    Heading,      // 16: section headings
    Title,        // 18: dialog and panel titles
    Figure,       // 21: figures of the stat cards
    Headline,     // 24: totals, headlines of a step
    Hero,         // 26: the sign-in and welcome headlines
    DisplaySmall, // 24, heading face
    Display,      // 28, heading face: page titles
    DisplayLarge, // 34, heading face
};

[[nodiscard]] constexpr qreal px(Type t) {
    switch (t) {
    case Type::Micro:
        return 11;
    case Type::Caption:
        return 12;
    case Type::Meta:
        return 12.5;
    case Type::Label:
        return 13;
    case Type::Hint:
        return 13.5;
    case Type::Body:
        return 14;
    case Type::Input:
        return 14.5;
    case Type::Subtitle:
        return 15;
    case Type::Heading:
        return 16;
    case Type::Title:
        return 18;
    case Type::Figure:
        return 21;
    case Type::Headline:
        return 24;
    case Type::Hero:
        return 26;
    case Type::DisplaySmall:
        return 24;
    case Type::Display:
        return 28;
    case Type::DisplayLarge:
        return 34;
    }
    return 14;
}

[[nodiscard]] constexpr bool isDisplay(Type t) {
    return t == Type::DisplaySmall || t == Type::Display || t == Type::DisplayLarge;
}

// The height of a control: inputs, drop-downs and buttons; compact for text and icon buttons;
// tall for the one main action of a sign-in or setup screen. A side-bar row is lower still, so
// that a doctor's fifteen modules fit beside a 768-pixel-high window without scrolling.
inline constexpr int controlHeight = 40;
inline constexpr int compactControlHeight = 34;
inline constexpr int tallControlHeight = 48;
inline constexpr int navRowHeight = 28;

// The widths of dialogs: a question or a toast-sized message, a narrow form or picker (one
// column of fields), a form with fields side by side, and a wide form (time chips, a report).
namespace dialogWidth {
inline constexpr int question = 420;
inline constexpr int narrow = 520;
inline constexpr int form = 620;
inline constexpr int wide = 640;
} // namespace dialogWidth

enum class Weight { Regular = 400, Medium = 500, Semibold = 600, Bold = 700, Heavy = 800 };

} // namespace theme
