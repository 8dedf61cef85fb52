#include "screen/description_check.h"

#include <map>
#include <string_view>

namespace tq {
namespace {

std::string Quoted(std::string_view name) {
  std::string quoted(1, '"');
  quoted.append(name);
  quoted += '"';
  return quoted;
}

// What a fault message calls an element: its place in the description.
std::string Called(size_t i) { return "element " + std::to_string(i + 1); }

// The elements the procedure can know by number: fields, display elements,
// and the items of a menu (the items after any other field belong to none).
template <typename Visit>
void ForEachNumbered(const ScreenDesc& desc, Visit visit) {
  int fields = 0, displays = 0, items = 0;
  bool in_menu = false;
  for (size_t i = 0; i < desc.elements.size(); ++i) {
    const Element& e = desc.elements[i];
    switch (e.kind) {
      case ElementKind::kField:
        visit(i, e, "field", ++fields);
        in_menu = e.field == FieldKind::kMenu;
        items = 0;
        break;
      case ElementKind::kDisplay: visit(i, e, "display element", ++displays); break;
      case ElementKind::kItem:
        // An item outside a menu has no place; 0 holds it to having no number.
        visit(i, e, "menu item", in_menu ? ++items : 0);
        break;
      case ElementKind::kText:
      case ElementKind::kRepeat:
      case ElementKind::kArea: break;
    }
  }
}

}  // namespace

std::vector<std::string> DescriptionFaults(const ScreenDesc& desc) {
  std::vector<std::string> faults;
  std::map<std::string_view, const Element*> named;
  for (size_t i = 0; i < desc.elements.size(); ++i) {
    const Element& e = desc.elements[i];
    if (e.name.empty()) continue;
    if (!named.emplace(e.name, &e).second)
      faults.push_back(Called(i) + ": the name " + Quoted(e.name) + " is given twice");
  }
  for (size_t i = 0; i < desc.elements.size(); ++i) {
    const Element& e = desc.elements[i];
    if (e.group.empty()) continue;
    const auto it = named.find(e.group);
    if (it == named.end())
      faults.push_back(Called(i) + ": its group " + Quoted(e.group) + " names no element");
    else if (it->second->kind != ElementKind::kRepeat)
      faults.push_back(Called(i) + ": its group " + Quoted(e.group) + " is no repeat group");
  }
  ForEachNumbered(desc, [&](size_t i, const Element& e, const char* what, int place) {
    if (e.number == 0 || e.number == place) return;
    faults.push_back(Called(i) + ": " + what + " numbered " + std::to_string(e.number) +
                     (place == 0 ? " belongs to no menu"
                                 : " is " + std::string(what) + " " + std::to_string(place)));
  });
  return faults;
}

std::vector<std::string> UnnumberedElements(const ScreenDesc& desc) {
  std::vector<std::string> unnumbered;
  ForEachNumbered(desc, [&](size_t i, const Element& e, const char* what, int place) {
    if (e.number == 0 && place != 0)
      unnumbered.push_back(Called(i) + ": " + what + " " + std::to_string(place) +
                           " has no number");
  });
  return unnumbered;
}

}  // namespace tq
