// Asks the Wayland compositor for an activation token, as a launcher does for the program it
// starts, and prints it; the compositor gives the focus to a window that shows it this token.
//   fm_activation_token
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

// Called for each global the compositor announces. `data` points to main's `activation`, which
// stays NULL unless the wanted interface turns up.
static void globalAdded(void* data, struct wl_registry* registry, uint32_t name,
                        const char* interface, uint32_t version) {
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        *(struct xdg_activation_v1**)data =
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
    }
}

// Present because the listener needs both callbacks; a removal changes nothing here.
static void globalRemoved(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {globalAdded, globalRemoved};

// The text is valid only during the callback, so main gets a copy, which it frees.
static void tokenDone(void* data, struct xdg_activation_token_v1* token, const char* text) {
    (void)token;
    *(char**)data = strdup(text);
}

static const struct xdg_activation_token_v1_listener tokenListener = {tokenDone};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "fm_activation_token: no Wayland display\n");
        return 1;
    }
    struct xdg_activation_v1* activation = NULL;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &activation);
    // Returns once the compositor has answered the requests so far, so the globals it offers have
    // been announced by then.
    wl_display_roundtrip(display);
    if (activation == NULL) {
        fprintf(stderr, "fm_activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    char* text = NULL;
    struct xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(token, &tokenListener, &text);
    xdg_activation_token_v1_commit(token);
    // Each dispatch blocks until events arrive and may run tokenDone(), which ends the loop. A
    // lost connection gives -1 and leaves `text` NULL.
    while (text == NULL && wl_display_dispatch(display) != -1) {
    }
    if (text == NULL) {
        fprintf(stderr, "fm_activation_token: the compositor gave no token\n");
        return 1;
    }
    printf("%s\n", text);
    free(text);
    // The protocol objects go before the connection they live on.
    xdg_activation_token_v1_destroy(token);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
