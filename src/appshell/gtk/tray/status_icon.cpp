// The XEmbed status icon, for sessions without a status notifier watcher.
#include "appshell/gtk/tray/status_icon.h"

#include <cstring>
#include <utility>

#include "appshell/gtk/tray/argb_pixmap.h"

// GtkStatusIcon is deprecated in GTK 3 but is the only XEmbed tray client it has.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace albumeer::appshell::gtk_tray {
namespace {

GdkPixbuf* pixbuf_from(const Image& image) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                     static_cast<int>(image.height));
  if (pixbuf == nullptr) {
    return nullptr;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  for (std::uint32_t row = 0; row < image.height; ++row) {
    std::memcpy(pixels + std::size_t(stride) * row, image.rgba.data() + row_bytes * row, row_bytes);
  }
  return pixbuf;
}

}  // namespace

StatusIcon::StatusIcon(const std::optional<Image>& image,
                       std::function<void(int x, int y)> on_popup_menu)
    : icon_(gtk_status_icon_new()), on_popup_menu_(std::move(on_popup_menu)) {
  gtk_status_icon_set_visible(icon_, FALSE);
  if (image && is_usable_image(*image)) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*image)) {
      gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  // Left clicks ("activate") are left unconnected on purpose; "popup-menu" comes with the
  // press, the menu opens on the release.
  g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIcon::on_button_release), this);
}

StatusIcon::~StatusIcon() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void StatusIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_, visible); }

bool StatusIcon::visible() const { return gtk_status_icon_get_visible(icon_); }

gboolean StatusIcon::on_button_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<StatusIcon*>(data);
  if (event->button != GDK_BUTTON_SECONDARY) return FALSE;
  // The press grabbed the pointer: the release comes here wherever it happens.
  GdkRectangle area{};
  const int x = static_cast<int>(event->x_root);
  const int y = static_cast<int>(event->y_root);
  if (!gtk_status_icon_get_geometry(icon, nullptr, &area, nullptr) || x < area.x || y < area.y ||
      x >= area.x + area.width || y >= area.y + area.height) {
    return FALSE;
  }
  if (self->on_popup_menu_) self->on_popup_menu_(x, y);
  return TRUE;
}

}  // namespace albumeer::appshell::gtk_tray

G_GNUC_END_IGNORE_DEPRECATIONS
