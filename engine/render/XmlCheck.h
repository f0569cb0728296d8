#pragma once

#include <string>

namespace engine {

// Whether the text is well-formed XML with one root element. The SVG reader under the sprites
// draws whatever it can make of broken markup, so a damaged picture (cut short, a tag torn)
// would go unnoticed; the content checker asks this first. False with the line of the first
// fault (from 1) and what is wrong.
bool CheckXml(const std::string& text, int& line, std::string& problem);

}  // namespace engine
