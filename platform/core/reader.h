// Reads a form description (the classic "object Name: TClass ... end" text) into a component tree.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "typinfo.h"

struct TObjectNode {
  std::string Name;
  std::string ClassName;
  int Line = 0;
  std::vector<TPropAssignment> Props;
  std::vector<TObjectNode> Children;
};

// Parses the text; a malformed description raises EReadError naming the line and what was expected.
TObjectNode ParseDescription(std::string_view Text);

class TReader {
public:
  // Fills Root (already constructed, of the description's class) from Text: its properties, then each
  // component in order, owned by Root; references are resolved once everything is read, then every
  // component's Loaded runs in creation order, Root first.
  static void ReadRoot(TComponent* Root, std::string_view Text);
};

// Reads the description stored as resource ResName into Root.
void ReadComponentResource(TComponent* Root, const std::string& ResName);
