// The driver's data screens.
namespace vkr_screens {}
