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

StatusIcon::StatusIcon(const std::optional<Image>& image, std::function<void()> on_popup_menu)
    : icon_(gtk_status_icon_new()), on_popup_menu_(std::move(on_popup_menu)) {
  gtk_status_icon_set_visible(icon_, FALSE);
  if (image && is_usable_image(*image)) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*image)) {
      gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
      g_object_unref(pixbuf);
    }
  }
  // Left clicks ("activate") are left unconnected on purpose.
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIcon::on_popup), this);
}

StatusIcon::~StatusIcon() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
}

void StatusIcon::set_visible(bool visible) { gtk_status_icon_set_visible(icon_, visible); }

bool StatusIcon::visible() const { return gtk_status_icon_get_visible(icon_); }

void StatusIcon::on_popup(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* self = static_cast<StatusIcon*>(data);
  if (self->on_popup_menu_) {
    self->on_popup_menu_();
  }
}

}  // namespace albumeer::appshell::gtk_tray

G_GNUC_END_IGNORE_DEPRECATIONS
