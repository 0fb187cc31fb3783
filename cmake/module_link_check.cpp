// Intentionally empty: each console module's link check is a shared library made of nothing but
// the module itself, linked whole (see VantorelModules.cmake).
