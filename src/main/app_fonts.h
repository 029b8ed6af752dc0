#pragma once

// Registers the Inter faces bundled in the resources and makes Inter the application's font. Without them (a build
// machine without fonts-inter) the text keeps the system's default family. Returns whether Inter is available.
bool useBundledInterFont();
