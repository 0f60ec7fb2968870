#pragma once
// The pointer test's pictures, XPM data of 91 x 85 pixels.
extern const char* const mousePicture[];
extern const char* const leftPressedPicture[];
extern const char* const rightPressedPicture[];
