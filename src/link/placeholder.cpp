// Placeholder so the library has a source until the link lands.
namespace kelvaro::link { int placeholder() { return 0; } }
