// The entities of the loaded map: ParseEntity turns the entity text that LoadCompiledMap left
// in g_EntityText into a table of key/value pair lists. The text is outside input: it is read
// without tokenizer directives, so it can neither include files nor expand variables. Entities
// live until the next parse; one thread.
#pragma once

#include "maplib/bspfile.h"

// One key/value pair; a new pair is pushed at the head of its entity's list, so a list runs in
// the reverse of the text's order.
struct epair_t
{
    epair_t* next;
    char* key;   // heap text (delete[])
    char* value; // heap text (delete[])
};

struct entity_t
{
    epair_t* epairs; // null when the entity has no pairs
};

extern entity_t entities[MAX_MAP_ENTITIES];
extern int num_entities;

// Parses g_EntityText. Fatal (Error) on broken text.
void ParseEntity();
// The same without ending the process: false and the message (cut to the buffer).
bool TryParseEntity(char* pszError, int nErrorSize);
// Reads one pair; the key is the current token.
epair_t* ParseEpar();
// The value of the first pair with the key (the last one in the text), or null.
const char* ValueForKey(const entity_t& entity, const char* pszKey);
// Releases every entity's pairs.
void FreeEntities();
