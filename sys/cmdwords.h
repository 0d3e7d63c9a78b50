// Cutting a command line into words where programs start from an argument
// vector: blanks (space, tab) separate words; a stretch in double quotes is
// part of one word, without its quotes. Nothing else is special.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> SplitCommandWords(std::string_view commandLine);
