#pragma once

#include <QImage>

namespace quorin {

// A greyscale page (Format_Grayscale8) with its light-on-dark regions turned
// into dark-on-light ones, for text recognition: a white heading on a blue
// band comes out as black letters on white, like the rest of the page.
//
// The page is split at its Otsu threshold. A dark region is a connected dark
// area that is solid somewhere (a square of 51 pixels around one of its
// pixels is at least 60% dark), which the strokes of dark letters on paper
// never are. Such a region becomes white, the light shapes it encloses (its
// letters) black, and the dark shapes those enclose (the insides of "o" and
// "e") white; everything else keeps its grey. A page without a dark region
// comes back unchanged (the same image, not a copy). Linear in the size of
// the page, with a byte and a label (4 bytes) per pixel while it runs when
// there is a dark region; no recognition of its own.
QImage withDarkRegionsInverted(const QImage &grey);

} // namespace quorin
