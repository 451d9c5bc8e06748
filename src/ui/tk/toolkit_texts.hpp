// The toolkit's own dialogs in Turkish. On X11 Tk draws its message boxes
// and folder chooser itself, with English labels ("OK", "Yes", "Directory:")
// from its message catalog; this gives that catalog the Turkish texts and
// makes Turkish the catalog's language. Windows shows the system's native,
// already localised dialogs and is left alone.
#pragma once

namespace velmora::ui::tk {

class Interp;

// Once per interpreter, right after Tk is loaded. Every text goes in as an
// argument of its own.
void install_turkish_toolkit_texts(Interp& interp);

}  // namespace velmora::ui::tk
