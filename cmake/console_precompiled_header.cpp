// Intentionally empty: the target it belongs to exists to build the console modules' shared
// precompiled header (see VantorelModules.cmake).
