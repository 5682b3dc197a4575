#pragma once
// Texts and pictures that the program ships with: the maker line, the legal
// notice of the splash, the maker's web page and support mailbox, and the
// picture of the splash and the About box (painted by our own code).
#include <QImage>

namespace brres {

// The maker and the years of the product.
inline constexpr const char* kMakerLine = "Copyright (C) 1998-2026 Marrowfield";
// The maker's web page and the support mailbox. Placeholders: nothing of the
// program reaches a real third party.
inline constexpr const char* kWebPage = "https://www.marrowfield.example/brindle/";
inline constexpr const char* kSupportMail = "mailto:support@marrowfield.example?subject=Brindle";

// The six lines of legal notice under the splash's black line.
inline constexpr const char* kLegalLines[6] = {
    "This program is protected by copyright law and treaties.",
    "Unauthorized reproduction or distribution of this program, or any",
    "portion of it, may result in severe civil and criminal penalties.",
    "Brindle and the Brindle picture are trademarks of Marrowfield.",
    "All other names are trademarks of their respective owners.",
    "See the documentation for the terms of the license.",
};

// The picture of the splash and the About box (bitmap 196), 305 by 68 in
// proportion; it is shown stretched.
QImage BrandPicture();

} // namespace brres
