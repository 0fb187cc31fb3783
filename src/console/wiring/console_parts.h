#pragma once

namespace vantorel::console {

class VantorelHomeState;

// Gives the controller its parts, each a child of it, in the order they need each other. Whoever
// creates a controller calls this once, straight after; the controller itself knows the parts only
// by their pointers.
void createParts(VantorelHomeState& controller);

}  // namespace vantorel::console
