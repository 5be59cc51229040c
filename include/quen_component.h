/* The component protocol shared by the editor, the host and the processing plug-in
 * servers (*.wpl): a server exports ccGetMatchCount and ccCreateInterfaces; a component is
 * an object made for a 16-byte class key, and every call into it goes through one
 * dispatcher taking a method number and a block of bytes. */
#ifndef QUEN_COMPONENT_H
#define QUEN_COMPONENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A class key: a GUID in its in-memory form, compared word by word. */
typedef struct CcClassKey {
    uint32_t words[4];
} CcClassKey;

typedef struct CcComponentRef CcComponentRef;
typedef int32_t (*CcCallFunction)(CcComponentRef* ref, int32_t method, void* data, int32_t size);
typedef void (*CcDeleteFunction)(CcComponentRef* ref);

/* Passed by value between libraries. 8-byte pointers, naturally aligned: 40 bytes. */
struct CcComponentRef {
    void* object;
    CcClassKey key;
    CcCallFunction call;
    CcDeleteFunction destroy; /* null: the caller must not delete the object */
};

/* Results of a method call. */
#define CC_OK 0
#define CC_UNKNOWN_METHOD 1
#define CC_WRONG_SIZE 2
/* The component error a client raises when no server makes the asked component. */
#define CC_ERROR_NO_COMPONENT 3

/* Server exports. */
typedef int32_t (*CcGetMatchCountFunction)(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
typedef int32_t (*CcCreateInterfacesFunction)(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3,
    int32_t index, CcComponentRef* out);

int32_t ccGetMatchCount(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
int32_t ccCreateInterfaces(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3, int32_t index,
    CcComponentRef* out);
int32_t ccCallMethod(CcComponentRef* ref, int32_t method, void* data, int32_t size);
void ccDeleteInterface(CcComponentRef* ref);

#ifdef __cplusplus
}

static_assert(sizeof(CcClassKey) == 16, "class keys are 16 bytes");
static_assert(sizeof(CcComponentRef) == 40, "component references are 40 bytes with 8-byte pointers");
#endif

#endif
