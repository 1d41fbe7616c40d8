// SPDX-License-Identifier: AGPL-3.0-or-later
// Export ordinals of the kernel's services. ELF links them by name; the
// numbers are kept for hosts that map them.
#pragma once

inline constexpr int kOrdinalFileClose = 188;
inline constexpr int kOrdinalFileOpen = 189;
inline constexpr int kOrdinalFileRead = 190;
inline constexpr int kOrdinalFileSeek = 191;
inline constexpr int kOrdinalFileWrite = 192;
inline constexpr int kOrdinalMemAlloc = 282;
inline constexpr int kOrdinalMemFree = 283;
inline constexpr int kOrdinalMemRealloc = 284;
inline constexpr int kOrdinalMemAllocArray = 285;
inline constexpr int kOrdinalSlotAlloc = 271;
inline constexpr int kOrdinalSlotSet = 272;
inline constexpr int kOrdinalSlotGet = 273;
inline constexpr int kOrdinalSlotFree = 274;
inline constexpr int kOrdinalBitmapCopy = 112;
inline constexpr int kOrdinalBitmapFree = 125;
inline constexpr int kOrdinalBitmapPutColors = 126;
inline constexpr int kOrdinalBitmapSetRowOrder = 221;
inline constexpr int kOrdinalBitmapSetPalette = 324;
