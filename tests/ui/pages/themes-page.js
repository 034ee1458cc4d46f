// Puts the picker in its card, as the hub's Account tab does.
document.getElementById('pick').innerHTML = Theme.picker();
