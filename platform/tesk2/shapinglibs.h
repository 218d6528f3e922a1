// HarfBuzz and FriBidi, loaded when the first line that needs them is laid out: plain ASCII
// text, most of what a window shows, is drawn glyph by glyph without them, and loading them
// with what HarfBuzz brings (GLib, Graphite, PCRE) was about half a millisecond of every start.
// The functions are called through the table below; frame-loop thread only.
#pragma once

#include <fribidi.h>
#include <hb-ft.h>
#include <hb.h>

namespace tesk2 {

// clang-format off
#define TESK2_HARFBUZZ_FUNCTIONS(X)                                                                \
    X(hb_buffer_create) X(hb_buffer_destroy) X(hb_buffer_clear_contents) X(hb_buffer_add_utf16)    \
    X(hb_buffer_set_direction) X(hb_buffer_set_script) X(hb_buffer_guess_segment_properties)       \
    X(hb_buffer_get_glyph_infos) X(hb_buffer_get_glyph_positions) X(hb_shape)                      \
    X(hb_font_get_glyph_h_advance) X(hb_font_destroy) X(hb_ft_font_create_referenced)              \
    X(hb_ft_font_set_load_flags) X(hb_unicode_funcs_get_default) X(hb_unicode_script)              \
    X(hb_unicode_general_category)
#define TESK2_FRIBIDI_FUNCTIONS(X)                                                                 \
    X(fribidi_get_bidi_types) X(fribidi_get_bracket_types)                                         \
    X(fribidi_get_par_embedding_levels_ex) X(fribidi_reorder_line)
// clang-format on

// The functions of both libraries, each under its own name.
struct ShapingLibs
{
#define TESK2_SHAPING_MEMBER(name) decltype(&::name) name = nullptr;
    TESK2_HARFBUZZ_FUNCTIONS(TESK2_SHAPING_MEMBER)
    TESK2_FRIBIDI_FUNCTIONS(TESK2_SHAPING_MEMBER)
#undef TESK2_SHAPING_MEMBER
};

// Both libraries, loaded on the first call and kept for the process; null, with one warning,
// when either does not load or lacks a function (text that needs shaping then draws nothing).
const ShapingLibs* GetShapingLibs();

} // namespace tesk2
