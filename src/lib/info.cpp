/*
 * Holds the licence, warranty and credits texts as plain constants, with line breaks shown just as
 * they stand in the raw strings. The header has to stay included: its `extern` declarations give
 * these arrays external linkage, which a constant at namespace scope lacks by default, and without
 * it other sources could not link to them.
 */
#include "lib/info.h"

const char info_license_text[] = R"(No licence has been chosen for Orba yet.  Until one is, its owner keeps all
rights: ask before you copy, change or pass on any part of it.

Orba links or loads the following, each under its own licence:

  zlib              the zlib licence
  libpng            the PNG Reference Library licence
  SDL 2             the zlib licence
  Qt 6              the GNU Lesser General Public License, version 3
  the free ROM set  the GNU Lesser General Public License, version 3 or later

The ROMs of the real computer, drives and printers are no part of Orba.
)";

const char info_warranty_text[] = R"(Orba comes as it is, with no warranty of any kind, as far as the law allows.
Nobody promises that it works, or that it is fit for any purpose, and nobody
who made it or passed it on is liable for what comes of using it, lost data
included.

Keep copies of the disk and tape images that matter to you.
)";

const char info_contrib_text[] = R"(Orba is the work of its developers.

It owes much to everyone who has measured the real machines and published what
they found, and to the makers of zlib, libpng, SDL, Qt and the free ROM set.
)";
