#pragma once
// Documents handed over by the system: on the command line at launch, and
// later from a second start through the document channel. Both open alike.

class App;
class DocumentChannel;

// From now on, documents that later starts hand over open here in their
// order, in short slices with the event loop running between them, and the
// front window then comes to the front of the screen, once no modal box
// holds it back. Until they have opened the program does not quit for want
// of a window. What was handed over before a quit waits for it: it stays
// unopened once the quit has closed every window, and opens after a
// cancelled one. What comes while the quit asks its questions opens and
// stops it.
void ReceiveHandedDocuments(App& app, DocumentChannel& channel);
