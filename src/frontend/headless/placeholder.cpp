// Placeholder so that the library has a translation unit until its code lands.
namespace { [[maybe_unused]] int placeholder_frontend_headless; }
