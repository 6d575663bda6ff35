/*
 * Constant tables for the app's bars: three button strips, each given as the four state rectangles
 * of one picture plus COOLBARBUTTON rows, and the tool bar's buttons built with ToolButton. The
 * strips' rows give each button's state, command code, rectangle and string ids. The tool buttons
 * give the Y offsets of their state images, their image size, their text ids and their cap widths.
 */
#include "app/controls/bartables.h"

namespace {

// The format tiles' names (the picture holds only their icons).
const COOLBARBUTTON kFormatButtons[] = {
    {1, 1, 0, 0, 127, 74, 137, 0, 602},   {1, 2, 128, 0, 125, 74, 161, 0, 603},
    {1, 3, 253, 0, 125, 74, 162, 0, 604}, {1, 4, 378, 0, 125, 74, 163, 0, 605},
    {1, 5, 503, 0, 125, 74, 164, 0, 606}, {1, 6, 628, 0, 125, 74, 177, 0, 607},
    {1, 7, 753, 0, 127, 74, 178, 0, 608},
};

// Two buttons of 96 pixels side by side that use one string id for both tooltip and label (208,
// 209) and have no name.
const COOLBARBUTTON kPanelButtons[] = {
    {1, 1063, 0, 0, 96, 19, 208, 208, 0},
    {1, 1065, 96, 0, 96, 19, 209, 209, 0},
};

// These buttons have no texts, so they are never widened. They span 0–26, 28–55 and 56–89, so a
// hit test at x 27 or x 90 returns -1.
const COOLBARBUTTON kMenuButtons[] = {
    {1, 101, 0, 0, 27, 22, 0, 0, 0},
    {1, 102, 28, 0, 28, 22, 0, 0, 0},
    {1, 103, 56, 0, 34, 22, 0, 0, 0},
};

// A state image column at x 0 with its four images at these heights.
constexpr COOLTOOLBUTTON ToolButton(int state, int code, int bitmap, int normalY, int hoverY, int pressedY,
                          int disabledY, int width, int height, int textId, int tooltipId,
                          int leftCap, int rightCap)
{
    // The arguments fill the fields in order, with 0 inserted for each state image's X and for the
    // last field.
    return COOLTOOLBUTTON{state,   code,     bitmap, 0,      normalY, 0,        hoverY,
                          0,       pressedY, 0,      disabledY, width, height,  textId,
                          tooltipId, leftCap, rightCap, 0};
}

} // namespace

// The four rectangles, 880 by 75 each, are stacked down the picture and match the seven tiles,
// which span x 0 to 879 (753 + 127).
const CoolButtonBarTable kOutputFormatBar{
    {QRect(0, 0, 880, 75), QRect(0, 79, 880, 75), QRect(0, 160, 880, 75), QRect(0, 240, 880, 75)},
    kFormatButtons, 143};

const CoolButtonBarTable kPanelSwitchBar{
    {QRect(0, 0, 192, 19), QRect(0, 19, 192, 19), QRect(0, 38, 192, 19), QRect(0, 57, 192, 19)},
    kPanelButtons, 1063};

const CoolButtonBarTable kWindowMenuBar{
    {QRect(0, 0, 91, 23), QRect(0, 26, 91, 23), QRect(0, 52, 91, 23), QRect(0, 78, 91, 23)},
    kMenuButtons, 146};

// The three add buttons share a 72 by 34 image, caps of 50 and 10 pixels and state images 37
// pixels apart; they differ only in code, picture and texts.
const COOLTOOLBUTTON kAddFilesButton = ToolButton(1, 201, 138, 0, 37, 74, 111, 72, 34, 138, 256, 50, 10);
const COOLTOOLBUTTON kAddFolderButton = ToolButton(1, 202, 191, 0, 37, 74, 111, 72, 34, 218, 257, 50, 10);
const COOLTOOLBUTTON kCreatePdfButton = ToolButton(1, 203, 1119, 0, 37, 74, 111, 72, 34, 253, 258, 50, 10);
// It starts disabled (state 0) and has tooltip id 0, so its tooltip entry stays empty. Code 301 is
// the code IsConvertEnabled looks up.
const COOLTOOLBUTTON kConvertButton = ToolButton(0, 301, 141, 0, 69, 138, 207, 103, 66, 139, 0, 75, 5);

// Each row takes its hover image from offset 0, the same as its normal image. Rows two and four
// also take the disabled image from 0.
const COOLTOOLBUTTON kListToolButtons[4] = {
    ToolButton(1, 503, 189, 0, 0, 19, 19, 39, 19, 216, 217, 38, 1),
    ToolButton(0, 501, 176, 0, 0, 19, 0, 20, 19, 215, 212, 18, 1),
    ToolButton(0, 502, 174, 0, 0, 19, 19, 20, 19, 214, 213, 18, 1),
    ToolButton(1, 403, 144, 0, 0, 19, 0, 20, 19, 143, 143, 18, 1),
};
