#pragma once
// Resource identifiers shared by Pinewick.rc and the code.
#define IDI_PINEWICK 1
