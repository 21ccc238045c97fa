#pragma once

#include <string>
#include <string_view>

// The marks that the toolkit draws of its own (not the application's texts). A screen that can
// show only ASCII (a terminal whose locale is not UTF-8) gets stand-ins that keep their meaning,
// each as wide as the mark it replaces, except the ellipsis, which takes three cells there and
// which text cutting measures (UISymbolWidth).
enum class UISymbol {
    checkmark,       // a bought row's accessory
    disclosure,      // the disclosure accessory
    deleteControl,   // a row's delete control in editing mode
    reorderControl,  // a row's reorder control in editing mode
    arrowUp,
    arrowDown,
    ellipsis,  // the end of a text that was cut
    back,      // before the title of the screen a back button returns to
    frameTopLeft,
    frameTopRight,
    frameBottomLeft,
    frameBottomRight,
    frameHorizontal,
    frameVertical,
    times,   // between the two numbers of a size
    leader,  // the dots that lead from a bought row's text to its checkmark
};

// The screen of the running application shows only ASCII. Set at each launch from the screen.
void UISetASCIIOnly(bool asciiOnly);
bool UIIsASCIIOnly();

std::string_view UISymbolText(UISymbol symbol);
int UISymbolWidth(UISymbol symbol);

// `text` with its arrows ("↑", "↓") as the screen can show them: key names come from a table
// written once, in Unicode, for every screen.
std::string UISymbolArrows(std::string_view text);

// `text` with its dashes ("—", "–") as "-" on a screen that shows only ASCII, where they would
// otherwise read as "?": messages put them between their parts.
std::string UISymbolDashes(std::string_view text);
