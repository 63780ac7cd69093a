#pragma once
// Texts from outside (a topic prefix, a broker's reason, a path) go into
// lines that others read line by line: a journal, a terminal, stderr. A
// control character in them must neither end the line nor drive the terminal.

#include <string>

// text with every control character of ASCII (C0 and DEL) written as an
// escape: \n, \r and \t by name, the others as \xHH. Other bytes stay.
std::string OneLine(const std::string& text);
