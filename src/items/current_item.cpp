/*
 * Keeps one shared item, built with its defaults on first use.
 */
#include "items/current_item.h"

namespace orbita::items {

CurrentItem &currentItem()
{
    static CurrentItem item;
    return item;
}

}  // namespace orbita::items
