/*
 * A weston module for the test desktop's Wayland session
 * (scripts/lib/desktop-session --wayland): weston's headless back-end has no
 * seat, so no window can ever hold the keyboard focus there and the shell
 * never activates one. This module gives the compositor one seat with a
 * keyboard and a pointer, as a machine with a keyboard and a mouse has, and
 * writes to weston's log each time the compositor moves the keyboard focus,
 * with the focused surface's title, application id, role and size, and when
 * a surface first shows (its first commit with content), with its role:
 *
 *   orvane-seat: keyboard focus: title="Orvane" app_id="orvane" role=xdg_toplevel size=1100x720
 *   orvane-seat: keyboard focus: none
 *   orvane-seat: surface shown: role=xdg_popup size=180x30
 *
 * Weston gives a new top-level window the focus while it handles the commit
 * that shows it, so by the time a surface's "shown" line is in the log, any
 * focus change that showing it caused is there too.
 *
 * It decides nothing itself: weston's shell gives the focus where it does on
 * any desktop; this only says where it went. Loaded with
 * `weston --modules=/path/orvane-weston-seat.so`.
 */
#include <libweston/libweston.h>
#include <libweston-desktop/libweston-desktop.h>

#include <stdbool.h>
#include <stdlib.h>
#include <string.h>

/* Exported by libweston (WL_EXPORT) but declared only in its own headers. */
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *seat_name);
void weston_seat_release(struct weston_seat *seat);
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
int weston_seat_init_pointer(struct weston_seat *seat);

struct orvane_seat {
	struct weston_seat seat;
	struct wl_listener keyboard_focus;
	struct wl_listener surface_created;
	struct wl_listener compositor_destroy;
};

/* Watches one surface until it first shows. */
struct shown_watch {
	struct weston_surface *surface;
	struct wl_listener commit;
	struct wl_listener destroy;
};

static const char *
or_empty(const char *text)
{
	return text ? text : "";
}

static void
keyboard_focus_changed(struct wl_listener *listener, void *data)
{
	struct weston_keyboard *keyboard = data;
	struct weston_surface *surface = keyboard->focus;
	struct weston_desktop_surface *desktop;
	const char *role;

	(void) listener;
	if (!surface) {
		weston_log("orvane-seat: keyboard focus: none\n");
		return;
	}
	role = surface->role_name ? surface->role_name : "none";
	if (!weston_surface_is_desktop_surface(surface)) {
		weston_log("orvane-seat: keyboard focus: title=\"\" app_id=\"\" role=%s size=%dx%d\n", role,
			   surface->width, surface->height);
		return;
	}
	desktop = weston_surface_get_desktop_surface(surface);
	weston_log("orvane-seat: keyboard focus: title=\"%s\" app_id=\"%s\" role=%s size=%dx%d\n",
		   or_empty(weston_desktop_surface_get_title(desktop)),
		   or_empty(weston_desktop_surface_get_app_id(desktop)), role, surface->width, surface->height);
}

static void
shown_watch_free(struct shown_watch *watch)
{
	wl_list_remove(&watch->commit.link);
	wl_list_remove(&watch->destroy.link);
	free(watch);
}

static void
surface_committed(struct wl_listener *listener, void *data)
{
	struct shown_watch *watch = wl_container_of(listener, watch, commit);
	struct weston_surface *surface = watch->surface;

	(void) data;
	if (surface->width <= 0 || surface->height <= 0 || !surface->role_name)
		return;
	weston_log("orvane-seat: surface shown: role=%s size=%dx%d\n", surface->role_name, surface->width,
		   surface->height);
	shown_watch_free(watch);
}

static void
surface_destroyed(struct wl_listener *listener, void *data)
{
	struct shown_watch *watch = wl_container_of(listener, watch, destroy);

	(void) data;
	shown_watch_free(watch);
}

static void
surface_created(struct wl_listener *listener, void *data)
{
	struct weston_surface *surface = data;
	struct shown_watch *watch = calloc(1, sizeof *watch);

	(void) listener;
	if (!watch)
		return;
	watch->surface = surface;
	watch->commit.notify = surface_committed;
	wl_signal_add(&surface->commit_signal, &watch->commit);
	watch->destroy.notify = surface_destroyed;
	wl_signal_add(&surface->destroy_signal, &watch->destroy);
}

static void
compositor_destroyed(struct wl_listener *listener, void *data)
{
	struct orvane_seat *seat = wl_container_of(listener, seat, compositor_destroy);

	(void) data;
	wl_list_remove(&seat->compositor_destroy.link);
	wl_list_remove(&seat->surface_created.link);
	if (seat->keyboard_focus.link.next)
		wl_list_remove(&seat->keyboard_focus.link);
	weston_seat_release(&seat->seat);
	free(seat);
}

WL_EXPORT int
wet_module_init(struct weston_compositor *compositor, int *argc, char *argv[])
{
	struct orvane_seat *seat;
	struct weston_keyboard *keyboard;

	(void) argc;
	(void) argv;
	seat = calloc(1, sizeof *seat);
	if (!seat)
		return -1;
	weston_seat_init(&seat->seat, compositor, "default");
	if (weston_seat_init_keyboard(&seat->seat, NULL) < 0 || weston_seat_init_pointer(&seat->seat) < 0) {
		weston_seat_release(&seat->seat);
		free(seat);
		return -1;
	}
	keyboard = weston_seat_get_keyboard(&seat->seat);
	seat->keyboard_focus.notify = keyboard_focus_changed;
	wl_signal_add(&keyboard->focus_signal, &seat->keyboard_focus);
	seat->surface_created.notify = surface_created;
	wl_signal_add(&compositor->create_surface_signal, &seat->surface_created);
	seat->compositor_destroy.notify = compositor_destroyed;
	wl_signal_add(&compositor->destroy_signal, &seat->compositor_destroy);
	weston_log("orvane-seat: a seat with a keyboard and a pointer\n");
	return 0;
}
