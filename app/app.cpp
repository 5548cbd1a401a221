// The application shell and the main screen.
namespace vkr_app {}
