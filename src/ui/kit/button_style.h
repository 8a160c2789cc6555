#pragma once
// How dialog buttons look, as named presets in one table: a dialog picks a
// look by what the button is for, never by spelling out its colours.
#include "util/color.h"

namespace korvi::ui {

struct ButtonStyle {
    Rgb normal;
    Rgb hover;
    Rgb text{255, 255, 255};
    Rgb disabled{65, 65, 65};
    int radius = 4;

    // The main action of a dialog (OK, Check for Updates, list commands).
    static const ButtonStyle primary;
    // The quiet way out of a notice, and side actions beside a primary one.
    static const ButtonStyle neutral;
    // The alternatives to an offer (From File, Skip This Version).
    static const ButtonStyle secondary;
    // Taking an offer, and turning it down for now.
    static const ButtonStyle accept;
    static const ButtonStyle decline;
    // Stopping what is under way.
    static const ButtonStyle stop;
    // Storing an edit, and dropping it.
    static const ButtonStyle save;
    static const ButtonStyle cancel;
    // The - and + of a number setting.
    static const ButtonStyle stepper;
    // The binding editor's name field: empty, waiting for the name dialog, named.
    static const ButtonStyle name_empty;
    static const ButtonStyle name_waiting;
    static const ButtonStyle name_set;
    // The binding editor's key field: empty, listening for a key (set: primary).
    static const ButtonStyle key_empty;
    static const ButtonStyle key_listening;
    // The first-run wizard: its two choices and the way past them, then the
    // download's cancel, and after a failed download the retry, browse and skip.
    static const ButtonStyle wizard_browse_choice;
    static const ButtonStyle wizard_download_choice;
    static const ButtonStyle wizard_skip_choice;
    static const ButtonStyle wizard_cancel;
    static const ButtonStyle wizard_retry;
    static const ButtonStyle wizard_browse;
    static const ButtonStyle wizard_skip;
};

// clang-format off
//                                                     normal           hover            text             disabled       radius
inline constexpr ButtonStyle ButtonStyle::primary{   {70, 110, 180}, {100, 140, 210}, {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::neutral{   {58, 58, 76},   {80, 80, 100},   {200, 200, 215}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::secondary{ {58, 58, 90},   {78, 78, 120},   {190, 200, 220}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::accept{    {45, 115, 45},  {60, 150, 60},   {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::decline{   {90, 45, 45},   {120, 60, 60},   {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::stop{      {80, 40, 40},   {110, 55, 55},   {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::save{      {58, 90, 58},   {80, 120, 80},   {200, 220, 200}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::cancel{    {90, 58, 58},   {120, 80, 80},   {220, 180, 180}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::stepper{   {90, 90, 90},   {125, 125, 125}, {210, 224, 240}, {55, 55, 55}, 4};
inline constexpr ButtonStyle ButtonStyle::name_empty{   {66, 66, 76},   {92, 92, 104},   {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::name_waiting{ {80, 80, 92},   {80, 80, 92},    {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::name_set{     {60, 84, 120},  {85, 112, 152},  {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::key_empty{    {80, 80, 92},   {105, 105, 120}, {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::key_listening{{150, 115, 40}, {185, 145, 55},  {255, 255, 255}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::wizard_browse_choice{  {55, 85, 145}, {85, 115, 175}, {235, 235, 245}, {65, 65, 65}, 5};
inline constexpr ButtonStyle ButtonStyle::wizard_download_choice{{45, 95, 65},  {75, 125, 95},  {235, 235, 245}, {65, 65, 65}, 5};
inline constexpr ButtonStyle ButtonStyle::wizard_skip_choice{    {40, 40, 50},  {55, 55, 65},   {140, 140, 155}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::wizard_cancel{         {80, 50, 50},  {100, 65, 65},  {255, 180, 180}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::wizard_retry{          {60, 100, 60}, {90, 130, 90},  {230, 230, 230}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::wizard_browse{         {70, 90, 130}, {100, 120, 160}, {230, 230, 230}, {65, 65, 65}, 4};
inline constexpr ButtonStyle ButtonStyle::wizard_skip{           {50, 50, 60},  {70, 70, 80},   {160, 160, 175}, {65, 65, 65}, 4};
// clang-format on

}  // namespace korvi::ui
